/*
 * Writes result tables and widget pictures to files, and the extension of the path chooses the
 * format. Paths arrive as UTF-8 std::string and go through PathOf before they reach the
 * filesystem, while LowerExtension turns the name into the choice of format. WriteTablesFile does
 * the writing, and ExportTablesToFile wraps it in a save question and an error box.
 * SaveWidgetPicture renders into memory first and then writes the bytes in one call.
 */
#include "windows/common/KJVExport.h"

#include <algorithm>
#include <filesystem>

#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <QWidget>

#include "windows/common/KJVDialogs.h"
#include "xr/XRAtomicFile.h"
#include "xr/XRDialogs.h"
#include "yac/YACLangStr.h"

namespace kjv {
namespace {

std::filesystem::path PathOf(const std::string& AText) {
    // The bytes are read as UTF-8 through std::u8string rather than in the narrow native encoding,
    // so non-ASCII folder and file names reach the filesystem as typed.
    return std::filesystem::path(std::u8string(AText.begin(), AText.end()));
}

// The extension of APath in lower case, without the dot.
std::string LowerExtension(const std::string& APath) {
    std::string ext = PathOf(APath).extension().string();
    // Only ASCII letters are lowered: "Report.XLSX" gives "xlsx", and a name without a dot gives
    // an empty string.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](char AC) { return AC >= 'A' && AC <= 'Z' ? static_cast<char>(AC - 'A' + 'a') : AC; });
    return ext.empty() ? ext : ext.substr(1);
}

} // namespace

bool WriteTablesFile(const std::string& APath, const TKJVExportTables& ATables, const kj::TKJProvenance& AAbout,
                     const std::string& ACsvSetting, std::string* AError) {
    // Every other extension, csv or none among them, is written as CSV.
    if (LowerExtension(APath) == "xlsx") {
        kj::TKJWorkbook book;
        for (const auto& [name, table] : ATables) {
            book.Add(name, table);
        }
        book.FAbout = AAbout;
        return kj::WriteXlsx(PathOf(APath), book, AError);
    }
    const kj::TKJCsvFormat format = kj::CsvFormatFor(yac::CurrentLang(), ACsvSetting);
    std::string text;
    for (const auto& entry : ATables) {
        // The separator goes only between tables, never before the first one.
        if (!text.empty()) {
            text += "\r\n";
        }
        text += kj::CsvText(entry.second, format);
    }
    return xr::WriteFileAtomically(PathOf(APath), text, AError);
}

bool ExportTablesToFile(const TKJVExportTables& ATables, const kj::TKJProvenance& AAbout, const std::string& AFolder,
                        const std::string& ACsvSetting) {
    const std::optional<std::string> path =
        xr::AskSaveFileName(yac::LangStr("[PL]Eksportuj do pliku (.xlsx lub .csv)[EN]Export to file (.xlsx or .csv)"),
                            AFolder, yac::LangStr("[PL]Skoroszyt Excel lub CSV[EN]Excel workbook or CSV"), "xlsx");
    if (!path) {
        return false;
    }
    std::string error;
    if (!WriteTablesFile(*path, ATables, AAbout, ACsvSetting, &error)) {
        // The error text is tagged in both languages; LangStr shows the part for the current
        // language.
        xr::ShowErrorBox(yac::LangStr(error));
        return false;
    }
    return true;
}

void SetExportActionTexts(QAction& AAction) {
    AAction.setText(LangText("Eksportuj do pliku...", "Export to file..."));
    AAction.setToolTip(LangText("Zapisz tabelę jako skoroszyt XLSX lub plik CSV (według rozszerzenia)",
                                "Save the table as an XLSX workbook or a CSV file (by the extension)"));
    // The status bar shows the same text as the tooltip.
    AAction.setStatusTip(AAction.toolTip());
}

bool SaveWidgetPicture(QWidget& AWidget, const std::string& APath, const QSize& ASize, std::string* AError) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (LowerExtension(APath) == "svg") {
        // SVG ignores ASize and uses the widget's own size. The painter ends with this block,
        // which finishes the drawing before the buffer is closed.
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(AWidget.size());
        svg.setViewBox(QRect(QPoint(0, 0), AWidget.size()));
        svg.setTitle(AWidget.accessibleName());
        QPainter painter(&svg);
        AWidget.render(&painter);
    } else {
        QImage image(ASize, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The scale maps the widget onto ASize: a 400x300 widget saved at 800x600 draws at 2 by 2.
        // A zero width or height counts as 1, so there is no division by zero.
        painter.scale(static_cast<double>(ASize.width()) / std::max(1, AWidget.width()),
                      static_cast<double>(ASize.height()) / std::max(1, AWidget.height()));
        AWidget.render(&painter);
        // Painting must end before the image is encoded.
        painter.end();
        if (!image.save(&buffer, "PNG")) {
            if (AError != nullptr) {
                *AError = "[PL]Nie można utworzyć obrazu " + APath + "[EN]Cannot make the picture " + APath;
            }
            return false;
        }
    }
    buffer.close();
    // Called only after the whole picture is in memory, so a failed render or encoding writes
    // nothing to APath.
    return xr::WriteFileAtomically(PathOf(APath),
                                   std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), AError);
}

} // namespace kjv
