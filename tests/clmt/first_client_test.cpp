// A new office's first client: the rows a fresh installation is set up with
// are enough for the client save checks, with nothing added by hand.
#include <gtest/gtest.h>

#include <filesystem>

#include "clmt/clmt_dm.h"
#include "norvane/admin/setup.h"
#include "norvane/db/session.h"
#include "recording_screen.h"

using namespace norvane;

namespace {

struct FreshInstallation {
    std::string root;
    admin::SetupSummary summary;
    FreshInstallation() {
        char tmpl[] = "/tmp/clmt-setup-XXXXXX";
        // mkdtemp writes the final name into its argument, so the template has to be a writable
        // array.
        root = mkdtemp(tmpl);
        admin::SetupOptions o;
        o.directory = root + "/office";
        o.resourceDir = NORVANE_RESOURCE_DIR;
        summary = admin::SetUpInstallation(o);
    }
    // Temporary databases are dropped before their folder is removed, and the error_code overload
    // keeps a failed removal from throwing out of the destructor.
    ~FreshInstallation() {
        db::Session::Default().DropTemporaryDatabases();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

}  // namespace

TEST(FirstClient, SavesWithTheRepresentativeAndTermsSetupMade) {
    FreshInstallation office;
    RecordingScreen screen;
    // Both lists start at -1, no choice; 0 picks the first entry of each.
    screen.priceList = 0;
    screen.currency = 0;
    {
        // The data module keeps to this inner block, so it is gone before the installation's
        // folder is deleted.
        clmt::Tclmt_dm dm(&screen);
        dm.PointAt(office.summary.companyFolder, office.summary.dataRoot);
        for (auto* t : dm.OpenOrder()) t->Open();
        auto& t = dm.Table1;
        t.Insert();
        t.FieldByName("Cli_code").SetAsString("C1001");
        t.FieldByName("Cli_name").SetAsString("Pharmacie Riverside inc.");
        t.FieldByName("Cli_postal_code").SetAsString("J1H 1A1");
        t.FieldByName("Cli_salesrep").SetAsString(admin::kHouseSalesRep);
        t.FieldByName("Cli_terms").SetAsInteger(admin::kFirstTermsCode);
        EXPECT_NO_THROW(t.Post());
        // The streamed front() is evaluated only when the expectation fails, so an empty list is
        // never read.
        EXPECT_TRUE(screen.messages.empty()) << "first message line " << screen.messages.front();
        ASSERT_TRUE(dm.Table2.FindKey({"C1001"}));
        dm.Table2.Refresh();
        // The test never fills in the due days, so the 30 has to come from saving with the terms
        // code.
        EXPECT_EQ(dm.Table2.FieldByName("Cli_du_days").AsInteger(), 30);
    }
    ASSERT_EQ(office.summary.referenceRows.size(), 2u);
    EXPECT_NE(office.summary.referenceRows[0].find(admin::kHouseSalesRep), std::string::npos);
    EXPECT_NE(office.summary.referenceRows[1].find("Net 30"), std::string::npos);
}
