/*
 * Turns a client record and the run's options into decisions and text: whether the client is
 * selected, which way its statement goes, which lines its mail holds, and how an outcome is
 * spelled and counted. The functions keep no state of their own; only the counting changes the
 * result it is called on. Refusal and delivery are separate questions: planning does not check the
 * selection, so a caller has to ask for the refusal first.
 */
#include "sttm/run_outcome.h"

#include <algorithm>

#include "norvane/smtp/mail_address.h"

namespace norvane::sttm {

namespace {

std::string Trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

const char* OutcomeWord(EmailOutcome o) {
    switch (o) {
        case EmailOutcome::Sent:
            return "sent";
        case EmailOutcome::Failed:
            return "failed";
        case EmailOutcome::NoAddress:
            return "no address";
        case EmailOutcome::Printed:
            return "printed";
        case EmailOutcome::Skipped:
            return "not e-mailed";
        case EmailOutcome::NothingToSend:
            return "nothing to send";
        case EmailOutcome::NotReached:
            return "not reached";
    }
    return "";
}

// Compares with the words OutcomeWord gives, so the two directions cannot drift apart. An outcome
// left out of this list could be written but not read back. The match is exact: "Sent" gives
// nothing.
std::optional<EmailOutcome> OutcomeFromWord(std::string_view word) {
    for (EmailOutcome o : {EmailOutcome::Sent, EmailOutcome::Failed, EmailOutcome::NoAddress, EmailOutcome::Printed,
                           EmailOutcome::Skipped, EmailOutcome::NothingToSend, EmailOutcome::NotReached}) {
        if (word == OutcomeWord(o)) return o;
    }
    return std::nullopt;
}

DeliveryPlan PlanDelivery(const EmailClient& c, bool printOthers) {
    DeliveryPlan plan;
    const std::string address = Trim(c.Cli_email);
    if (c.Cli_email_statement && !address.empty()) {
        if (smtp::IsValidAddress(Q(address))) {
            plan.way = DeliveryPlan::Way::Email;
            plan.address = address;
        } else {
            // The way stays None and printOthers is not looked at, so a client with an unusable
            // address gets no paper either.
            plan.outcome = EmailOutcome::Failed;
            plan.address = smtp::SingleLine(Q(c.Cli_email)).toStdString();
            plan.why = "not a valid e-mail address";
        }
        return plan;
    }
    plan.why = c.Cli_email_statement ? "no e-mail address" : "does not take e-mailed statements";
    plan.outcome = c.Cli_email_statement ? EmailOutcome::NoAddress : EmailOutcome::Skipped;
    if (printOthers) plan.way = DeliveryPlan::Way::Paper;
    return plan;
}

std::optional<std::string> SelectionRefusal(const EmailClient& c, const ClientSelection& s) {
    // The binary search needs the codes sorted. The first test that fails names the reason, so the
    // order of the tests shows in the reports.
    if (!s.only.empty() && !std::binary_search(s.only.begin(), s.only.end(), c.Cli_code)) return "not to send again";
    if (!s.fromClient.empty() && c.Cli_code < s.fromClient) return "before the range";
    if (!s.toClient.empty() && c.Cli_code > s.toClient) return "after the range";
    if (!s.territory.empty() && c.Cli_terr != s.territory) return "territory " + c.Cli_terr;
    if (s.minimumBalance && *s.minimumBalance > Currency() && c.Cli_current_bal < *s.minimumBalance)
        return "balance under the minimum";
    // The option is one above the currency number: 2 takes only clients whose currency is 1.
    if (s.printCurrency > 0 && c.Cli_currency != s.printCurrency - 1)
        return "currency " + std::to_string(c.Cli_currency);
    return std::nullopt;
}

QStringList EmailBodyLines(const EmailClient& client, const std::string& message) {
    QStringList lines{Q(client.Cli_name), Q(client.Cli_contact), QStringLiteral(" ")};
    QString text = Q(message);
    // Pairs go first, or each "\r\n" would become two breaks. One final break is dropped:
    // "a\r\nb\n" gives a and b, "a\n\n" gives a and an empty line.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace('\r', '\n');
    if (text.endsWith('\n')) text.chop(1);
    if (!text.isEmpty()) lines << text.split('\n');
    return lines;
}

void EmailRunResult::Count(EmailOutcome outcome) {
    switch (outcome) {
        case EmailOutcome::Sent:
            ++sent;
            break;
        case EmailOutcome::Printed:
            ++printed;
            break;
        case EmailOutcome::Failed:
            ++failed;
            break;
        case EmailOutcome::NothingToSend:
            ++nothingToSend;
            break;
        case EmailOutcome::NotReached:
            ++notReached;
            break;
        // NoAddress and Skipped land here and raise no counter, so they do not keep AllDone from
        // being true.
        default:
            break;
    }
}

}  // namespace norvane::sttm
