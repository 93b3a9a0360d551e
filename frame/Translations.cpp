/*
 * Supplies dialog texts through Qt's translator chain, from Qt's own French file or from a
 * language table. The table is read once into a map keyed by class name and shortened English
 * text, and lookups shorten the text they are given in the same way. Each installer returns the
 * owning pointer, and the texts stay in use only while the caller keeps it.
 */
#include "norvane/frame/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <map>
#include <utility>

#include "norvane/db/db.h"
#include "norvane/rtl/settings.h"

namespace norvane::frame {

namespace {

constexpr int kKeyChars = 40;  // the language table's component name

// "norvane::report::PreviewWindow" -> "PreviewWindow".
std::string ClassName(const char* context) {
    std::string c = context ? context : "";
    const auto colon = c.rfind("::");
    return colon == std::string::npos ? c : c.substr(colon + 2);
}

class DialogTextTranslator : public QTranslator {
public:
    explicit DialogTextTranslator(std::map<std::pair<std::string, std::string>, QString> texts)
        : texts_(std::move(texts)) {}
    // The base class answers for a loaded translation file, and there is none here. Qt asks this
    // on installation and announces a language change only for a translator that is not empty.
    bool isEmpty() const override { return texts_.empty(); }
    QString translate(const char* context, const char* sourceText, const char*, int) const override {
        if (!sourceText) return {};
        const auto it = texts_.find({ClassName(context), DialogTextKey(sourceText)});
        // A null string means "not mine": Qt goes on to the next translator and finally to the
        // English text.
        return it == texts_.end() ? QString() : it->second;
    }

private:
    std::map<std::pair<std::string, std::string>, QString> texts_;
};

}  // namespace

std::string DialogTextKey(const std::string& english) {
    const QString text = QString::fromStdString(english);
    QString key;
    for (QChar c : text)
        if (c != u'.' && c != u'&') key += c;
    // Trimming follows the removal and comes before the cut, so "&Print ..." gives "Print" without
    // the blank left in front of the dots.
    return key.trimmed().left(kKeyChars).toStdString();
}

std::unique_ptr<QTranslator> InstallQtTranslations(int language) {
    if (language == 1) return nullptr;
    auto translator = std::make_unique<QTranslator>();
    // "qt_fr" brings the base module's texts: buttons, file and printer dialogs.
    if (!translator->load(QStringLiteral("qt_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return nullptr;
    // Qt does not take ownership; the translator's destructor takes it out of the application
    // again.
    QCoreApplication::installTranslator(translator.get());
    return translator;
}

std::unique_ptr<QTranslator> InstallDialogTexts(const std::string& languageName, const std::string& languageDir) {
    std::string name = languageName;
    // Only the first dot goes: "Lang.2" opens "Lang2.db".
    if (const auto dot = name.find('.'); dot != std::string::npos) name.erase(dot, 1);
    db::Table t("LanguageTable");
    t.SetDatabaseName(languageDir);
    t.SetTableName(name + ".db");
    t.ReadOnly = true;
    t.Open();
    std::map<std::pair<std::string, std::string>, QString> texts;
    for (t.First(); !t.Eof(); t.Next()) {
        const std::string caption = t.FieldByName("Caption").AsString();
        if (caption.empty()) continue;
        // When two records share a key, the later one wins.
        texts[{t.FieldByName("FormName").AsString(), t.FieldByName("ComponentName").AsString()}] =
            QString::fromStdString(caption);
    }
    t.Close();
    auto translator = std::make_unique<DialogTextTranslator>(std::move(texts));
    QCoreApplication::installTranslator(translator.get());
    return translator;
}

std::unique_ptr<QTranslator> InstallDialogTexts(const std::string& languageName) {
    return InstallDialogTexts(languageName, SettingsStore::Open().LanguageDir());
}

}  // namespace norvane::frame
