#pragma once
// The texts of the dialogs around the screens in the user's language: Qt's own
// (file and printer dialogs, standard buttons) and those of our own dialogs
// (preview, export, progress), which speak through Qt's translation hooks.
#include <memory>
#include <string>

class QTranslator;

namespace norvane::frame {

// Qt's own texts for `language` (1 English: nothing to install), in use until
// the translator is freed. Null when none is needed or none is installed on
// this machine.
std::unique_ptr<QTranslator> InstallQtTranslations(int language);

// Our dialogs' texts from a language table: the record [Class.Key] gives, in
// its Caption, the text a dialog of that class (its name without namespaces)
// shows for the English text whose key is Key (see DialogTextKey). In use
// until freed. A missing table raises the engine's error.
std::unique_ptr<QTranslator> InstallDialogTexts(const std::string& languageName, const std::string& languageDir);
std::unique_ptr<QTranslator> InstallDialogTexts(const std::string& languageName);

// The key of an English text in a language table: the text without its
// dots and ampersands, cut to 40 characters ("Browse..." -> "Browse").
std::string DialogTextKey(const std::string& english);

}  // namespace norvane::frame
