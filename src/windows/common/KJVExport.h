#pragma once

// Result tables to files from the windows: the "Export to file..." item of a table-copy menu writes
// the tables it copies (a workbook when the chosen name ends in .xlsx, else CSV), and charts save as
// PNG or SVG. The files are written by the model's exporters (atomically); a failure is said in a
// message box naming the file.

#include <string>
#include <utility>
#include <vector>

#include <QSize>
#include <QString>

#include "model/results/KJExport.h"

class QAction;
class QMenu;
class QObject;
class QWidget;

namespace kjv {

// The tables of one copy menu, each with the name of its sheet.
using TKJVExportTables = std::vector<std::pair<std::string, kj::TKJResultTable>>;

// Writes ATables to APath: a workbook (".xlsx" in any letter case, a sheet per table and the About
// sheet) or CSV (the tables one after another, an empty line between, in the convention of the
// current language or ACsvSetting). False with the bilingual message in AError on failure.
bool WriteTablesFile(const std::string& APath, const TKJVExportTables& ATables, const kj::TKJProvenance& AAbout,
                     const std::string& ACsvSetting, std::string* AError);

// Asks for the file (the dialogs service's save dialog, starting in AFolder, asking before replacing a
// file) and writes the tables there; an error box says why a file could not be written.
bool ExportTablesToFile(const TKJVExportTables& ATables, const kj::TKJProvenance& AAbout, const std::string& AFolder,
                        const std::string& ACsvSetting);

// The "Export to file..." menu item (its caption, tooltip and accessible name in the current language).
void SetExportActionTexts(QAction& AAction);

// Saves the widget as a picture: PNG at ASize (the widget's own look scaled, on white) or SVG (the
// widget painted into a vector drawing), by the extension of APath. False with AError on failure.
bool SaveWidgetPicture(QWidget& AWidget, const std::string& APath, const QSize& ASize, std::string* AError);

} // namespace kjv
