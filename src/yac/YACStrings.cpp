#include "yac/YACStrings.h"

#include <algorithm>

#include "yac/YACClasses.h"

namespace yac {

std::string ReplaceAllStr(std::string_view text, std::string_view pattern, std::string_view replacement) {
    if (!Expects(!pattern.empty(), "ReplaceAllStr: empty pattern")) {
        return std::string(text);
    }
    std::string result;
    result.reserve(text.size());
    std::size_t pos = 0;
    while (true) {
        const std::size_t hit = text.find(pattern, pos);
        if (hit == std::string_view::npos) {
            result.append(text.substr(pos));
            break;
        }
        result.append(text.substr(pos, hit - pos)).append(replacement);
        pos = hit + pattern.size();
    }
    return result;
}

std::string CommonPrefix(std::string_view a, std::string_view b) {
    const auto mismatch =
        std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(std::min(a.size(), b.size())), b.begin());
    return std::string(a.begin(), mismatch.first);
}

std::string HeadStr(std::string_view text, int count) {
    if (count <= 0) {
        return {};
    }
    return std::string(text.substr(0, static_cast<std::size_t>(count)));
}

std::string TailStr(std::string_view text, int count) {
    if (count <= 0) {
        return {};
    }
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(count));
    return std::string(text.substr(text.size() - n));
}

std::pair<std::string, std::string> SplitAtFirst(std::string_view text, std::string_view separator) {
    const std::size_t hit = separator.empty() ? std::string_view::npos : text.find(separator);
    if (hit == std::string_view::npos) {
        return {std::string(text), std::string()};
    }
    return {std::string(text.substr(0, hit)), std::string(text.substr(hit + separator.size()))};
}

int PosStr(std::string_view text, std::string_view part) {
    if (part.empty()) {
        return 0;
    }
    const std::size_t hit = text.find(part);
    return hit == std::string_view::npos ? 0 : static_cast<int>(hit) + 1;
}

int CountOccurrences(std::string_view text, std::string_view part) {
    if (part.empty()) {
        return 0;
    }
    int count = 0;
    std::size_t pos = text.find(part);
    while (pos != std::string_view::npos) {
        ++count;
        pos = text.find(part, pos + 1);
    }
    return count;
}

std::string UndoubleStr(std::string_view text, char delimiter) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        result.push_back(text[i]);
        if (text[i] == delimiter && i + 1 < text.size() && text[i + 1] == delimiter) {
            ++i;
        }
    }
    return result;
}

std::string Spaces(int count) {
    return count <= 0 ? std::string() : std::string(static_cast<std::size_t>(count), ' ');
}

} // namespace yac
