// The export dialogs over a small report: what OK, Cancel and the e-mail export
// write, and how they answer a report with nothing in it or one that fails.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "docoutput/Exportunit.h"
#include "docoutput/Exportunit1.h"
#include "docoutput/Statusboxunit.h"
#include "norvane/edit/message_box.h"
#include "norvane/report/report.h"

using namespace docoutput;
using namespace norvane;
namespace fs = std::filesystem;

namespace {

// A report over `rows` records, one label line each.
class Rows : public report::Dataset {
public:
    explicit Rows(int n) : n_(n) {}
    void First() override { pos_ = 0; }
    void Next() override { ++pos_; }
    // pos_ counts from 0, so a data set of 0 rows is at its end at once, which is how the tests
    // get an empty report.
    bool Eof() const override { return pos_ >= n_; }
    int RecordCount() const override { return n_; }
    bool HasField(std::string_view f) const override { return f == "n"; }
    // The field name is ignored and the position is shown from 1, so the first line of a text
    // export reads "Row 1".
    std::string DisplayText(std::string_view) const override { return "Row " + std::to_string(pos_ + 1); }

private:
    int n_, pos_ = 0;
};

// The report keeps pointers to data, so a SmallReport must stay where it was built and not be
// copied. data is declared before r and is therefore destroyed after it.
struct SmallReport {
    explicit SmallReport(int rows) : data(rows) {
        r.master = &data;
        r.masterBand.height = 0.5;
        auto& e = r.masterBand.Add(report::ElementKind::DataText, "N");
        e.dataset = &data;
        e.field = "n";
        // Writes the same two lines whatever the number of rows. In the dialog it comes after the
        // four page formats, as format 4.
        r.customExports.push_back(
            {"Row data (CSV)", "csv", [](const std::string& path) { std::ofstream(path) << "n\n1\n"; }});
    }
    Rows data;
    report::Report r;
};

// Answers the dialog as a user would: set the choices, press OK.
ui::DialogAnswerer PressOk(QString file, int format) {
    // file and format are copied into the lambda, which runs only when a dialog is shown, long
    // after PressOk has returned. The cast holds for TExportDialog alone, so this answerer must
    // not be set for another kind of dialog.
    return [file, format](QDialog& d) -> std::optional<int> {
        auto& dlg = static_cast<TExportDialog&>(d);
        // Changing the format also changes the extension of the file name, so the name is set last
        // and stays exactly as the test gave it.
        dlg.setFormat(format);
        dlg.setFileName(file);
        // The click goes through the button's own handler, so the export has run by the time
        // result() is read.
        dlg.findChild<QPushButton*>("OkButton")->click();
        return dlg.result();
    };
}

class ExportDialogs : public ::testing::Test {
protected:
    void TearDown() override {
        // Both answerers are global and may refer to locals of the test that set them, so they are
        // cleared before the next test.
        ui::SetDialogAnswerer(nullptr);
        ui::SetBoxAnswerer(nullptr);
    }
    QString Path(const char* name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

}  // namespace

TEST_F(ExportDialogs, OffersThePageFormatsAndTheReportsOwnExports) {
    SmallReport s(2);
    // The status box may be null; the dialog must work without one.
    TExportDialog d(nullptr, s.r, nullptr);
    // Four page formats plus the report's one custom export.
    ASSERT_EQ(d.formatCount(), 5);
    EXPECT_TRUE(d.formatName(0).contains("PDF"));
    EXPECT_TRUE(d.formatName(1).contains("RTF"));
    EXPECT_EQ(d.formatName(4), "Row data (CSV)");
    d.setFileName(Path("out.pdf"));
    d.setFormat(1);
    EXPECT_EQ(d.fileName(), Path("out.rtf"));  // the extension follows the format
}

TEST_F(ExportDialogs, OkWritesTheChosenFormatAndReturnsOne) {
    struct Case {
        int format;
        const char* file;
        const char* starts;
    } cases[] = {{0, "a.pdf", "%PDF"},
                 {1, "a.rtf", "{\\rtf1"},
                 {2, "a.html", "<!DOCTYPE html>"},
                 {3, "a.txt", "Row 1"},
                 {4, "a.csv", "n"}};
    for (const Case& c : cases) {
        SmallReport s(3);
        TStatusBox box(nullptr);
        TExportDialog d(nullptr, s.r, &box);
        ui::SetDialogAnswerer(PressOk(Path(c.file), c.format));
        EXPECT_EQ(d.ShowModal(), 1) << c.file;
        std::ifstream in(Path(c.file).toStdString());
        std::string head;
        // rfind with position 0 can match only at the very start, which makes this a test of the
        // first line's prefix.
        std::getline(in, head);
        EXPECT_EQ(head.rfind(c.starts, 0), 0u) << c.file << ": " << head;
    }
}

TEST_F(ExportDialogs, CancelWritesNothingAndReturnsTwo) {
    SmallReport s(3);
    TExportDialog d(nullptr, s.r, nullptr);
    d.setFileName(Path("never.pdf"));
    ui::SetDialogAnswerer([](QDialog& dlg) -> std::optional<int> {
        dlg.findChild<QPushButton*>("CancelButton")->click();
        return dlg.result();
    });
    EXPECT_EQ(d.ShowModal(), 2);
    EXPECT_FALSE(fs::exists(Path("never.pdf").toStdString()));
}

TEST_F(ExportDialogs, NothingToWriteOrAnExistingFileKeepTheDialogOpen) {
    std::vector<QString> said;
    // Answers No to whatever is asked and keeps the text, so the test can tell which message was
    // shown.
    ui::SetBoxAnswerer([&](const ui::BoxRequest& b) {
        said.push_back(b.text);
        return ui::No;
    });
    SmallReport empty(0);
    TExportDialog d(nullptr, empty.r, nullptr);
    d.setFileName(Path("empty.pdf"));
    // ExportNow is called directly, without showing the dialog, so no dialog answerer is needed;
    // false means the dialog would stay open.
    EXPECT_FALSE(d.ExportNow());
    EXPECT_FALSE(fs::exists(Path("empty.pdf").toStdString()));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_TRUE(said.back().contains("nothing was written"));

    std::ofstream(Path("kept.pdf").toStdString()) << "old";
    SmallReport s(1);
    TExportDialog d2(nullptr, s.r, nullptr);
    d2.setFileName(Path("kept.pdf"));
    EXPECT_FALSE(d2.ExportNow());  // "Replace it?" answered No
    // The old content must still be there: the file may not be opened for writing before the
    // question is answered.
    std::ifstream in(Path("kept.pdf").toStdString());
    std::string content;
    in >> content;
    EXPECT_EQ(content, "old");

    d2.setFileName(dir_.filePath("no/such/folder/x.pdf"));
    EXPECT_FALSE(d2.ExportNow());
    EXPECT_TRUE(said.back().contains("does not exist"));
}

TEST_F(ExportDialogs, AnErrorInsideTheDialogReachesTheCaller) {
    SmallReport s(2);
    // The error is raised inside the OK button's click, several calls below ShowModal. It must
    // come out of ShowModal with its own type and leave no file behind.
    s.r.BeforePrint = [](report::Report&) { throw std::runtime_error("layout table missing"); };
    TExportDialog d(nullptr, s.r, nullptr);
    ui::SetDialogAnswerer(PressOk(Path("err.pdf"), 0));
    EXPECT_THROW(d.ShowModal(), std::runtime_error);
    EXPECT_FALSE(fs::exists(Path("err.pdf").toStdString()));
}

TEST_F(ExportDialogs, EmailExportWritesTheDocumentUnderItsDocName) {
    SmallReport s(2);
    TStatusBox box(nullptr);
    TExportDialog1 d(nullptr, s.r, &box);
    // The name has no extension; the dialog adds ".doc", though what it writes is RTF, as the
    // first line shows. No answerer is set, so this export has to finish without anyone pressing a
    // button.
    d.TargetFileName = Path("stmtC0042").toStdString();
    EXPECT_EQ(d.ShowModal(), 1);
    std::ifstream in(Path("stmtC0042.doc").toStdString());
    std::string head;
    std::getline(in, head);
    EXPECT_EQ(head.rfind("{\\rtf1", 0), 0u);
    EXPECT_FALSE(box.isVisible());

    // An empty report gives 2, the same answer as a cancelled one, so the caller learns from the
    // result that there is no document.
    SmallReport empty(0);
    TExportDialog1 d2(nullptr, empty.r, &box);
    d2.TargetFileName = Path("stmtNONE").toStdString();
    EXPECT_EQ(d2.ShowModal(), 2);
    EXPECT_FALSE(fs::exists(Path("stmtNONE.doc").toStdString()));
}

TEST_F(ExportDialogs, StatusBoxCancelStopsTheRunBetweenRecords) {
    SmallReport s(50);
    TStatusBox box(nullptr);
    int seen = 0;
    // The dialog must pass progress on to the handler the report already had, or the cancel would
    // never be requested. It is asked for at record 3 of 50, and seen staying at 3 shows that no
    // fourth record was reported.
    s.r.Progress = [&](int done, int) {
        seen = done;
        if (done == 3) box.RequestCancel();
    };
    TExportDialog1 d(nullptr, s.r, &box);
    d.TargetFileName = Path("cut").toStdString();
    EXPECT_EQ(d.ShowModal(), 2);
    EXPECT_EQ(seen, 3);
    EXPECT_FALSE(fs::exists(Path("cut.doc").toStdString()));
    EXPECT_TRUE(static_cast<bool>(s.r.Progress));  // the report's own handler is back
}

int main(int argc, char** argv) {
    // Qt picks its platform when the QApplication is built, so this must come first. A value set
    // from outside is kept.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The application object has to exist while the tests run, because they create widgets.
    return RUN_ALL_TESTS();
}
