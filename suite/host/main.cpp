// norvane: the host program. Choose a company and open "Maintenance of clients",
// "Account statements" or "Reference tables".
//
//   norvane [--installation DIR] [--company CODE] [--language 1|2]
//           [--session N] [--run clmt|sttm|reft]
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "norvane/host/host_window.h"
#include "norvane/rtl/exceptions.h"
#include "norvane/rtl/file_sharing.h"
#include "norvane/rtl/install_layout.h"
#include "norvane/rtl/settings.h"

namespace {

void Usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: norvane [--installation DIR] [--company CODE] [--language 1|2] [--session N]\n"
                 "               [--run clmt|sttm|reft]\n"
                 "  --installation DIR  use DIR/norvane.ini as the settings (as NORVANE_SETTINGS would)\n"
                 "  --company CODE      company to open (default: the first of the data folder)\n"
                 "  --language 1|2      1 English, 2 French\n"
                 "  --session N         session number (default: this process's number)\n"
                 "  --run clmt|sttm|reft\n"
                 "                      open that screen at once (clients, statements, reference\n"
                 "                      tables) and quit when it closes\n");
}

// Accepts the text only when stoi uses all of it: "12" gives 12, while "12x" returns false
// although out already holds 12. Empty or overflowing text makes stoi throw, which returns false
// and leaves out untouched.
bool ToInt(const std::string& s, int* out) {
    try {
        std::size_t used = 0;
        *out = std::stoi(s, &used);
        return used == s.size();
    } catch (...) {
        return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Asking for the usage needs no display: answer before the application
    // object looks for one.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            Usage(stdout);
            return 0;
        }
    }
    norvane::ShareNewFilesWithGroup();
    QApplication app(argc, argv);
    QApplication::setApplicationName("norvane");
    using namespace norvane;

    std::string installation, company, run;
    // The remainder keeps the default within five digits, which fits the 0 to 999999 range of the
    // window's session box: process 1234567 becomes session 34567.
    int language = 1, session = static_cast<int>(QCoreApplication::applicationPid() % 100000);
    bool languageGiven = false;
    // Read after the application object exists, because QApplication removes the Qt options it
    // recognizes; they would otherwise end up in the unknown option error below.
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        const std::string a = args[i].toStdString();
        // Takes the following argument as the option's value and moves i past it; false when the
        // option comes last. A value that is taken but then rejected, as in "--run abc", falls
        // through to the error, which still names the option because a was copied beforehand.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i].toStdString();
            return true;
        };
        std::string v;
        if (a == "--installation" && value(installation)) continue;
        if (a == "--company" && value(company)) continue;
        if (a == "--run" && value(run) && (run == "clmt" || run == "sttm" || run == "reft")) continue;
        if (a == "--language" && value(v) && ToInt(v, &language)) {
            languageGiven = true;
            continue;
        }
        if (a == "--session" && value(v) && ToInt(v, &session)) continue;
        std::fprintf(stderr, "norvane: unknown or incomplete option %s\n", a.c_str());
        Usage(stderr);
        return 2;
    }

    if (!installation.empty()) {
        // Made absolute because the path goes into the environment, where a relative one would
        // depend on the reader's working directory.
        std::filesystem::path ini = std::filesystem::absolute(installation) / "norvane.ini";
        std::error_code ec;
        if (!std::filesystem::is_regular_file(ini, ec)) {
            std::fprintf(stderr, "norvane: %s is not an installation (no norvane.ini)\n", installation.c_str());
            return 2;
        }
        // The modules read the same store.
        ::setenv(kSettingsEnv, ini.c_str(), 1);
    }

    host::HostChoices c;
    c.language = languageGiven ? language : 1;
    c.sessionId = session;
    c.companyCode = company;
    try {
        SettingsStore s = SettingsStore::Open();
        c.dataRoot = s.DataRoot();
        c.programDir = s.ProgramDir();
    } catch (const ESettingsError& e) {
        std::fprintf(stderr, "norvane: %s; using the built-in folders\n", e.what());
        // Both folders are replaced, even when only the second lookup failed, so a stored folder
        // is not mixed with a built-in one.
        c.dataRoot = kDefaultDataRoot;
        c.programDir = LibraryDir();
    }
    // With no company list the code stays empty and the user can type one in the window.
    if (c.companyCode.empty()) {
        auto companies = host::ListCompanies(c.dataRoot);
        if (!companies.empty()) c.companyCode = companies.front().code;
    }

    host::HostWindow w(c);
    w.show();
    if (!run.empty()) {
        // Queued so that it runs inside exec(): closing the last window ends the event loop only
        // once that loop is running. The window closes after OpenModule returns, whether or not
        // the module could be entered.
        QTimer::singleShot(0, &w, [&w, run] {
            w.OpenModule(run);
            w.close();
        });
    }
    return app.exec();
}
