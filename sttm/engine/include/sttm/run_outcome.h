#pragma once
// What a statement run decides and reports for each client: how the client
// gets its statement (e-mail, paper, neither), the outcome the run log records,
// and the run's account. Shared by the run engine, the statements screen and
// `norvane-statements`, none of which needs a widget for it.
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "norvane/data/records.h"
#include "norvane/rtl/currency.h"
#include "norvane/rtl/exceptions.h"

namespace norvane::sttm {

// The client fields the run reads (their mapping to cli.DB is the company
// data's).
struct EmailClient : data::EmailClientRecord {};

// A fault that will hit every client after this one as well (no printer, no
// room left on the disk): the run stops at it instead of failing each client.
class ERunWideFault : public Exception {
public:
    using Exception::Exception;
};

enum class EmailOutcome {
    Sent,
    Failed,
    NoAddress,  // takes e-mailed statements but has no address; not printed
    Printed,
    Skipped,        // does not take e-mailed statements; not printed
    NothingToSend,  // selected, but its statement has no page
    NotReached,     // the run stopped (or never connected) before this client
};

// The word of an outcome in the run log ("sent", "nothing to send", ...).
const char* OutcomeWord(EmailOutcome outcome);
std::optional<EmailOutcome> OutcomeFromWord(std::string_view word);

// How a selected client gets its statement. Decided here once, for the run
// and the dry run alike: an address that holds only blanks is no address, and
// an address that cannot be one fails the client without a word to the server
// (its record needs mending; a later --resend then reaches it).
struct DeliveryPlan {
    enum class Way { Email, Paper, None };
    Way way = Way::None;
    EmailOutcome outcome = EmailOutcome::Skipped;  // what the log says when nothing is sent or printed
    std::string address;                           // the address to use, or the unusable one on one line
    std::string why;                               // why not by e-mail
};
DeliveryPlan PlanDelivery(const EmailClient& client, bool printOthers);

// Which clients a run takes, by the options of the statements screen.
struct ClientSelection {
    std::string fromClient, toClient;  // codes; empty: no bound
    std::string territory;             // empty: every territory
    // Clients whose balance is under this are left out, when it is above zero.
    std::optional<Currency> minimumBalance;
    int printCurrency = 0;  // 0: every currency; n: currency n - 1 only
    // Only these codes (sorted, no repeats), as when sending again to the
    // failures of an earlier run. Empty: no restriction.
    std::vector<std::string> only;
};

// Why the selection passes this client over ("territory T2", "balance under
// the minimum", ...), or nothing when it is selected.
std::optional<std::string> SelectionRefusal(const EmailClient& client, const ClientSelection& selection);

// Body lines of one client's mail: name, contact, a single space, then the
// lines of the message text (none for an empty text).
QStringList EmailBodyLines(const EmailClient& client, const std::string& message);

struct EmailRunEntry {
    std::string code{};
    EmailOutcome outcome = EmailOutcome::Failed;
    std::string detail{};   // why, for the outcomes that need one
    std::string address{};  // the address used (or found unusable)
    std::string reply{};    // the server's last answer for this client
    qint64 documentBytes = 0;
};

// Where an e-mail run's time went, wall clock and processor time in seconds
// summed over the threads that did it: making the e-mailed clients' documents
// (report and export), and talking to the mail server (connecting, each
// message, closing).
struct EmailRunTimes {
    double documents = 0, documentsCpu = 0;
    double sending = 0, sendingCpu = 0;
};

struct EmailRunResult {
    int sent = 0, printed = 0, failed = 0, nothingToSend = 0, notReached = 0;
    EmailRunTimes times;
    // Filled only by a run that keeps its entries (the screen's); a batch run
    // leaves them in its log.
    std::vector<EmailRunEntry> entries;
    std::string logFile;
    bool connected = true;  // false: the mail server could not be reached
    std::string stoppedAt;  // client whose fault stopped the run, if one did
    std::string stopReason;
    bool logFailed = false;  // a row of the run log could not be written
    // Clients of a re-send that the run could not send to, with why (no
    // such client, or the options leave it out).
    std::vector<std::pair<std::string, std::string>> notResendable;
    bool Complete() const { return connected && stoppedAt.empty() && stopReason.empty(); }
    // Every selected client sent, printed or with nothing to send, and accounted for.
    bool AllDone() const { return Complete() && failed == 0 && notReached == 0 && !logFailed && notResendable.empty(); }
    // Counts one more client's outcome.
    void Count(EmailOutcome outcome);
};

}  // namespace norvane::sttm
