#pragma once
// GBK byte strings to and from Qt strings, for the windows (the core itself has no Qt).

#include "text/GbkText.h"

#include <QString>

namespace lexora::text {

inline QString QStringFromGbk(std::string_view gbk) {
    return QString::fromStdString(Utf8FromGbk(gbk));
}

// Characters GBK cannot hold become "?".
inline std::string GbkFromQString(const QString &s) {
    return GbkFromUtf8(s.toStdString());
}

} // namespace lexora::text
