#pragma once
// Screen texts from the language tables. The rules live with the controls they
// apply to (norvane/edit/translate.h); this unit gives the screens their names.
#include <string>

#include "norvane/edit/translate.h"

namespace norvane::frame {

using norvane::LanguageTableName;
using norvane::MessageLine;
using norvane::TranslateForm;

}  // namespace norvane::frame
