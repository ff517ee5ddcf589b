#pragma once

#include <string>

#include <QString>

namespace kjv {

// A model text (UTF-8) as the toolkit's string.
inline QString Q(const std::string& AText) {
    return QString::fromStdString(AText);
}

} // namespace kjv
