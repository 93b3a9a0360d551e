#pragma once
// File names of the statement documents made for one client at a time.
#include <string>
#include <string_view>

namespace norvane::sttm {

// "stmt" followed by the client's code, without an extension. Letters with
// accents and everything else a file name can hold are kept; a character no
// file name may hold ("/", "\", ":", "*", "?", """, "<", ">", "|", control
// characters, bytes that are not UTF-8) becomes "_". Whenever something was
// replaced, or the code holds a "~", a suffix "~" + the hexadecimal of the
// original byte behind each "_" of the name is added: two different codes
// never give one name ("X/1" -> "stmtX_1~2F", "X_1" -> "stmtX_1"), and the
// name of a code is the same in every run.
std::string StatementDocumentName(std::string_view clientCode);

}  // namespace norvane::sttm
