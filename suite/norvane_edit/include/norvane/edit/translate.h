#pragma once
// Replacing a form's designed texts from a language table.
//
// A language table holds one record per (form, component): a caption, a hint,
// lines, and flags saying what kind of component the lines are for. The
// components of a form are its named child objects in creation order (widgets
// and actions alike); the record of the form itself carries the window title.
// For each component with a record, the first rule that holds is applied:
//   memo flag      the memo's lines (a component that is no memo is left alone)
//   grid flag      column titles, one line per column (columns without a line keep theirs)
//   radio flag     the group's title and its buttons' texts, one line each
//   combo flag     the list's items replaced by the lines
//   check-list     the same for a list of check boxes
//   a menu item    its caption
//   report label   its caption (an object with a "caption" property)
//   DBNavigator1   the navigator's hints, one line per button
//   any control    its caption or text; then its hint when the record's is not empty
#include <string>
#include <vector>

#include "norvane/edit/api.h"

class QObject;
class QWidget;

namespace norvane {

// One record of a language table.
struct LanguageRecord {
    std::string caption;
    std::string hint;
    std::vector<std::string> lines;
    bool isMemo = false;
    bool isDBGrid = false;
    bool isRadioGroup = false;
    bool isCombobox = false;
    bool isCheckList = false;
};

// Looks up (form name, component name); false when there is no record.
class LanguageSource {
public:
    virtual ~LanguageSource() = default;
    virtual bool Find(const std::string& form, const std::string& component, LanguageRecord& out) = 0;
};

// Applies the records of `source` to `form` (form name = its objectName).
NORVANE_EDIT_API void ApplyLanguage(QWidget* form, LanguageSource& source);

// Opens the table `languageName` (first "." removed) of the language folder
// through the data engine, applies it and closes it. A missing folder or table
// raises the engine's error.
NORVANE_EDIT_API void TranslateForm(QWidget* form, std::string languageName, const std::string& languageDir);
// The same in the installation's language folder (settings "LanguageDir").
NORVANE_EDIT_API void TranslateForm(QWidget* form, std::string languageName);

// The table a screen reads: module code + language suffix, the whole cut to six
// characters ("sttm" + "ENG" -> "sttmEN").
NORVANE_EDIT_API std::string LanguageTableName(const std::string& moduleCode, const std::string& suffix);

// The named components of a form, in the order the translation visits them.
NORVANE_EDIT_API std::vector<QObject*> FormComponents(QWidget* form);

// Line n of a message memo (a hidden multi-line box filled from the language
// table); EListError when it has no such line.
NORVANE_EDIT_API std::string MessageLine(const QWidget* memo, int n);

}  // namespace norvane
