#pragma once
// The skin of the skinned controls: a Qt style sheet read from the theme file "msn.sui" in the
// program's folder, or the built-in sheet when that file is missing or cannot be read.

#include <QString>

namespace lexora::skin {

// The built-in sheet (the same text the program ships as msn.sui).
QString BuiltInTheme();

// Applies the sheet of the file to the whole application. When the file cannot be read or is not a
// usable sheet, applies the built-in one, puts the reason in *error (if given) and returns false.
bool ApplyThemeFile(const QString &path, QString *error = nullptr);

} // namespace lexora::skin
