// The statement run engine against a fake mail server that answers a pipeline
// out of order, closes a connection after a few messages and drops one in the
// middle of a message: whatever it does, every selected client gets exactly
// one outcome, in client order, and no client's statement reaches the server
// twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>

#include "sttm/statement_run.h"

using namespace norvane;
using namespace norvane::sttm;

namespace {

// Runs the statement engine with fakes on all its sides and checks what each client ended up with.
// Clients feeds numbered customers in, Documents makes or prints their statements and can be told
// to fail, and FakeTransport opens connections that share one FakeServer. The server's counters
// are changed under its mutex and read by the tests once the run has returned. Recorder keeps the
// outcomes in the order they are reported, and its counter also lets Documents work out how many
// clients are in flight.
std::string Code(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "C%04d", i);
    return text;
}

// Hands the list out once, from front to back, and answers with nullopt from then on. Count gives
// the full total, no matter how many have been taken.
class Clients final : public ClientSource {
public:
    explicit Clients(std::vector<EmailClient> all) : all_(std::move(all)) {}
    std::optional<EmailClient> Next() override {
        if (at_ == all_.size()) return std::nullopt;
        return all_[at_++];
    }
    std::optional<std::size_t> Count() override { return all_.size(); }

private:
    std::vector<EmailClient> all_;
    std::size_t at_ = 0;
};

// `n` clients; those whose number `paper` divides take paper statements.
std::vector<EmailClient> MakeClients(int n, int paper) {
    std::vector<EmailClient> all;
    for (int i = 0; i < n; ++i) {
        EmailClient c;
        c.Cli_code = Code(i);
        c.Cli_name = "Client " + c.Cli_code;
        // The test for 0 comes first because a remainder by zero is undefined. With 3, clients 0,
        // 3, 6 and so on get paper; with 0, everybody gets e-mail. Client 0 takes paper whenever
        // the divisor is not 0.
        if (paper == 0 || i % paper != 0) {
            c.Cli_email_statement = true;
            c.Cli_email = c.Cli_code + "@example.com";
        }
        all.push_back(c);
    }
    return all;
}

// The documents: a few bytes naming the client; faults and empty statements
// on request. Counts what was made so that the run's window can be checked.
class Documents final : public DocumentPort {
public:
    int makers = 1;
    // Actions by client code, run before that client's document is made or printed. One that
    // throws decides by its exception type how the engine reacts.
    std::map<std::string, std::function<void()>> faults;
    std::set<std::string> empty;
    std::atomic<int> made{0};
    std::vector<std::string> printed;
    // Points at the recorder's counter of reported outcomes. When it is null, nothing is
    // subtracted and mostInFlight simply follows the number of documents made.
    std::atomic<int>* outcomes = nullptr;
    std::atomic<int> mostInFlight{0};

    int Makers() const override { return makers; }
    std::unique_ptr<DocumentMaker> NewMaker() override { return std::make_unique<Maker>(*this); }
    int PrintPaper(const EmailClient& c) override {
        Fault(c);
        if (empty.count(c.Cli_code)) return 0;
        printed.push_back(c.Cli_code);
        return 1;
    }

private:
    void Fault(const EmailClient& c) {
        if (const auto f = faults.find(c.Cli_code); f != faults.end()) f->second();
    }
    class Maker final : public DocumentMaker {
    public:
        explicit Maker(Documents& d) : d_(d) {}
        StatementDocument MakeEmailDocument(const EmailClient& c) override {
            d_.Fault(c);
            // Documents made so far less outcomes reported so far: 20 made and 9 reported give 11.
            // Both counters are atomic because several makers may be at work while outcomes come
            // in. A client whose fault throws is not counted, since the fault runs first.
            const int inFlight = ++d_.made - (d_.outcomes ? d_.outcomes->load() : 0);
            // Raises the stored maximum without a lock. When another maker has changed it
            // meanwhile, the failed exchange loads the new value into seen and the comparison is
            // made again. With 5 and 7 arriving together the result is 7 in either order.
            for (int seen = d_.mostInFlight.load();
                 inFlight > seen && !d_.mostInFlight.compare_exchange_weak(seen, inFlight);) {}
            if (d_.empty.count(c.Cli_code)) return {{}, 0, {}};
            // The attachment names its client and begins with a fixed phrase that the fake
            // connection checks. Codes below 10000 have five characters, so these documents are
            // all of the same length.
            return {QByteArray::fromStdString("statement of " + c.Cli_code), 1, "stmt" + c.Cli_code + ".doc"};
        }

    private:
        Documents& d_;
    };
};

// A mail server's behaviour, shared by its connections.
struct FakeServer {
    std::size_t depth = 1;          // messages taken in one pipeline
    int perConnection = 0;          // then it closes the connection (421); 0: no limit
    int dropAt = 0;                 // from the n-th message on, the first that goes out gets no answer; 0: never
    int connectionsAllowed = -1;    // later connections are refused; -1: no limit
    bool reverse = false;           // answers a pipeline last message first
    std::set<std::string> refused;  // recipients it refuses

    // Guards the counters below, which several connections may change at once. The settings above
    // are filled in before the run starts.
    std::mutex mu;
    int connects = 0, messages = 0;
    std::map<std::string, int> delivered;  // recipient -> times a message to it reached the server
    std::string dropped;                   // the recipient whose message was cut off
};

// One connection of the fake server. Whether it is open and how many messages it has taken are its
// own state; delivery counts and the single drop are shared through the server. Each message
// handed to Send gets one reply, also when the connection closes halfway.
class FakeConnection final : public MailConnection {
public:
    explicit FakeConnection(FakeServer& s) : s_(s) {}
    std::size_t Depth() const override { return s_.depth; }
    bool Open() const override { return open_; }
    void Close() override { open_ = false; }
    std::vector<MailReply> Send(const std::vector<const OutgoingMail*>& mails) override {
        EXPECT_LE(mails.size(), s_.depth);
        std::vector<MailReply> replies;
        std::lock_guard lock(s_.mu);
        for (const OutgoingMail* m : mails) {
            EXPECT_TRUE(m->attachment.startsWith("statement of "));
            // With a limit of 7 and a pipeline of 8, the first seven are taken and the eighth gets
            // NotStarted. Such a message is not counted as delivered, so sending it again on a new
            // connection is not a second delivery. The messages behind a drop in the same pipeline
            // end here too.
            if (!open_ || (s_.perConnection > 0 && taken_ == s_.perConnection)) {
                open_ = false;
                replies.push_back({m->id, MailStatus::NotStarted, "421 too many messages"});
                continue;
            }
            ++taken_;
            // Counted before the reply is chosen, so refused and cut-off messages also count as
            // having reached the server.
            ++s_.delivered[m->to];
            const bool refused = s_.refused.count(m->to) > 0;
            // The increment stands first in the condition so that messages are counted even when
            // no drop is set. Once dropped is filled no second drop follows. With dropAt 30, if
            // message 30 goes to a refused recipient, the next accepted one is cut off instead.
            if (++s_.messages >= s_.dropAt && s_.dropAt > 0 && s_.dropped.empty() && !refused) {
                open_ = false;
                s_.dropped = m->to;
                replies.push_back({m->id, MailStatus::Unknown, "the server closed the connection"});
            } else if (refused) {
                replies.push_back({m->id, MailStatus::Refused, "550 no such user"});
            } else {
                replies.push_back({m->id, MailStatus::Accepted, "250 queued as " + std::to_string(s_.messages)});
            }
        }
        // Replies in reverse order force the engine to match them to messages by id and not by
        // position.
        if (s_.reverse) std::reverse(replies.begin(), replies.end());
        return replies;
    }

private:
    FakeServer& s_;
    bool open_ = true;
    int taken_ = 0;
};

class FakeTransport final : public MailTransport {
public:
    explicit FakeTransport(FakeServer& s) : s_(s) {}
    std::unique_ptr<MailConnection> Connect() override {
        std::lock_guard lock(s_.mu);
        // 0 refuses even the first connection, 1 allows one and refuses its replacement. Refused
        // attempts are not added to connects.
        if (s_.connectionsAllowed >= 0 && s_.connects >= s_.connectionsAllowed)
            throw EMailConnection("connection refused");
        ++s_.connects;
        return std::make_unique<FakeConnection>(s_);
    }

private:
    FakeServer& s_;
};

class Recorder final : public RunEvents {
public:
    std::vector<EmailRunEntry> entries;
    std::atomic<int> count{0};
    int stopOnAsk = 0;  // the run is asked to stop when it asks this time
    int asks = 0;
    int progressCalls = 0;
    void Outcome(const EmailRunEntry& e) override {
        entries.push_back(e);
        ++count;
    }
    void Progress(const RunProgress&) override { ++progressCalls; }
    // Asks are counted only when a stop is planned. With 3 the answers are no, no, yes, and it
    // stays yes after that.
    bool StopAsked() override { return stopOnAsk > 0 && ++asks >= stopOnAsk; }
    // Keyed by client code, so a repeated outcome would overwrite the earlier one. Checks on order
    // or on duplicates have to use entries.
    std::map<std::string, EmailOutcome> Outcomes() const {
        std::map<std::string, EmailOutcome> m;
        for (const auto& e : entries) m[e.code] = e.outcome;
        return m;
    }
};

struct Run {
    EmailRunResult result;
    Recorder events;
};

struct PipelineCase {
    const char* name;
    int connections;
    std::size_t depth;
    int makers;
    int perConnection;
    int dropAt;
    bool reverse;
};

// The test framework finds this function by argument type and prints the case's name in place of
// its raw bytes.
void PrintTo(const PipelineCase& c, std::ostream* os) { *os << c.name; }

class PipelineTest : public ::testing::TestWithParam<PipelineCase> {};

TEST_P(PipelineTest, EveryClientOneOutcomeInOrderAndNoneSentTwice) {
    const PipelineCase& p = GetParam();
    constexpr int kClients = 150;
    FakeServer server;
    server.depth = p.depth;
    server.perConnection = p.perConnection;
    server.dropAt = p.dropAt;
    server.reverse = p.reverse;
    // 40 is not a multiple of 3, so this client gets e-mail and its refusal is really met.
    server.refused = {Code(40) + "@example.com"};
    Documents docs;
    docs.makers = p.makers;
    Recorder events;
    docs.outcomes = &events.count;
    Clients clients(MakeClients(kClients, 3));
    FakeTransport transport(server);
    StatementRunRequest request;
    request.printOthers = true;
    request.connections = p.connections;
    request.window = 12;

    const EmailRunResult r = RunStatements(request, clients, docs, transport, events);

    ASSERT_EQ(events.entries.size(), static_cast<std::size_t>(kClients));
    for (int i = 0; i < kClients; ++i) {
        const EmailRunEntry& e = events.entries[static_cast<std::size_t>(i)];
        ASSERT_EQ(e.code, Code(i)) << "outcomes out of client order";
        if (i % 3 == 0) {
            EXPECT_EQ(e.outcome, EmailOutcome::Printed) << e.code;
            continue;
        }
        // Holds for the refused and the cut-off client as well. A message whose fate is unknown
        // must not be repeated, because the client might then get it twice.
        EXPECT_EQ(server.delivered[e.address], 1) << e.code << " reached the server more than once or never";
        const bool cutOff = e.address == server.dropped, refused = i == 40;
        EXPECT_EQ(e.outcome, cutOff || refused ? EmailOutcome::Failed : EmailOutcome::Sent) << e.code << " " << e.reply;
        if (refused) {
            EXPECT_EQ(e.reply, "550 no such user");
        }
        if (cutOff) {
            EXPECT_EQ(e.reply, "the server closed the connection");
        }
        EXPECT_EQ(e.documentBytes, QByteArray("statement of C0001").size());
    }
    // Of 150 clients the multiples of 3 from 0 to 147 are 50 paper ones, which leaves 100
    // messages. The server saw exactly that many, since messages it did not start are not counted.
    EXPECT_EQ(server.messages, kClients - 50);
    EXPECT_EQ(r.sent + r.failed, kClients - 50);
    EXPECT_EQ(r.failed, 1 + (p.dropAt ? 1 : 0));
    EXPECT_EQ(r.printed, 50);
    EXPECT_TRUE(r.Complete());
    EXPECT_LE(docs.mostInFlight.load(), 12) << "more clients in flight than the window allows";
    if (p.perConnection > 0) {
        // A lower bound by whole division: a limit of 7 asks for at least 14 connections, a limit
        // of 4 for at least 25.
        EXPECT_GE(server.connects, (kClients - 50) / p.perConnection);
    }
}

// The values are, in order, connections, pipeline depth, makers, limit per connection, message to
// drop and reversed replies; 0 switches the limit or the drop off. The names become part of the
// test names, so they may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Servers, PipelineTest,
    ::testing::Values(PipelineCase{"OneConnectionOneMessageAtATime", 1, 1, 1, 0, 0, false},
                      PipelineCase{"PipelineAnsweredOutOfOrderWithALimitPerConnection", 3, 8, 2, 7, 0, true},
                      PipelineCase{"ConnectionDroppedInTheMiddleOfAPipeline", 2, 8, 1, 0, 13, true},
                      PipelineCase{"AllOfItAtOnce", 4, 5, 3, 4, 30, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StatementRun, ServerThatCannotBeReachedMakesNothingAndReachesNobody) {
    FakeServer server;
    server.connectionsAllowed = 0;
    Documents docs;
    Recorder events;
    Clients clients(MakeClients(9, 3));
    FakeTransport transport(server);
    StatementRunRequest request;
    request.printOthers = true;
    request.connections = 2;
    const EmailRunResult r = RunStatements(request, clients, docs, transport, events);
    EXPECT_FALSE(r.connected);
    EXPECT_EQ(r.stopReason, "connection refused");
    // All nine are reported as not reached, including paper clients 0, 3 and 6: without a mail
    // server nothing is printed either.
    EXPECT_EQ(r.notReached, 9);
    ASSERT_EQ(events.entries.size(), 9u);
    EXPECT_EQ(events.entries[1].address, "C0001@example.com");
    EXPECT_EQ(events.entries[1].detail, "connection refused");
    EXPECT_EQ(docs.made.load(), 0);
    EXPECT_TRUE(docs.printed.empty());
}

// The server drops the connection during the fifth message and then refuses
// every new one: the fifth fails (it may have arrived, so it is not sent
// again), the first client still waiting names the loss and stops the run,
// the rest were not reached.
TEST(StatementRun, ServerGoneForGoodStopsAtTheFirstClientStillWaiting) {
    FakeServer server;
    server.dropAt = 5;
    server.connectionsAllowed = 1;
    Documents docs;
    Recorder events;
    Clients clients(MakeClients(20, 0));
    FakeTransport transport(server);
    StatementRunRequest request;
    const EmailRunResult r = RunStatements(request, clients, docs, transport, events);

    ASSERT_EQ(events.entries.size(), 20u);
    EXPECT_EQ(r.sent, 4);
    EXPECT_EQ(events.entries[4].outcome, EmailOutcome::Failed);
    EXPECT_EQ(events.entries[5].outcome, EmailOutcome::Failed);
    EXPECT_EQ(events.entries[5].detail, "connection to the mail server lost: connection refused");
    EXPECT_EQ(r.stoppedAt, Code(5));
    for (std::size_t i = 6; i < 20; ++i) EXPECT_EQ(events.entries[i].outcome, EmailOutcome::NotReached) << i;
    for (const auto& [to, times] : server.delivered) EXPECT_EQ(times, 1) << to;
    // Four accepted messages and the cut-off one. The client at which the run stopped did not get
    // as far as the server.
    EXPECT_EQ(server.messages, 5);
}

// Faults of one client are its own; a fault that would hit every later client
// stops the run; so does a stop asked for. Codes of a re-send that the run
// never meets are named.
TEST(StatementRun, FaultsOfOneClientGoOnAndRunWideFaultsOrAStopEndTheRun) {
    struct Case {
        const char* name;
        std::function<void(Documents&, Recorder&)> arrange;
        std::map<std::string, EmailOutcome> expected;
        std::string stoppedAt, reason;
    };
    // Each case runs six clients, of which C0000 and C0003 take paper. An ordinary exception fails
    // its own client and the run goes on. A run-wide fault fails its client and leaves the later
    // ones unreached. An abort leaves its own client unreached too. In the last case the third ask
    // is answered with yes, so C0000 and C0001 are finished and the run stops at C0002.
    const std::vector<Case> cases{
        {"document fault and empty statement",
         [](Documents& d, Recorder&) {
             d.faults[Code(1)] = [] { throw Exception("Permission denied."); };
             // One e-mail client and one paper client, so the empty statement is tried on both
             // ways out.
             d.empty = {Code(2), Code(3)};
         },
         {{Code(0), EmailOutcome::Printed},
          {Code(1), EmailOutcome::Failed},
          {Code(2), EmailOutcome::NothingToSend},
          {Code(3), EmailOutcome::NothingToSend},
          {Code(4), EmailOutcome::Sent},
          {Code(5), EmailOutcome::Sent}},
         "",
         ""},
        {"no printer",
         [](Documents& d, Recorder&) { d.faults[Code(3)] = [] { throw ERunWideFault("No printer is installed."); }; },
         {{Code(0), EmailOutcome::Printed},
          {Code(1), EmailOutcome::Sent},
          {Code(2), EmailOutcome::Sent},
          {Code(3), EmailOutcome::Failed},
          {Code(4), EmailOutcome::NotReached},
          {Code(5), EmailOutcome::NotReached}},
         Code(3),
         "No printer is installed."},
        {"cancelled while a document is made",
         [](Documents& d, Recorder&) { d.faults[Code(2)] = [] { throw EAbort(); }; },
         {{Code(0), EmailOutcome::Printed},
          {Code(1), EmailOutcome::Sent},
          {Code(2), EmailOutcome::NotReached},
          {Code(3), EmailOutcome::NotReached},
          {Code(4), EmailOutcome::NotReached},
          {Code(5), EmailOutcome::NotReached}},
         Code(2),
         "stopped by the user"},
        {"stop asked",
         [](Documents&, Recorder& e) { e.stopOnAsk = 3; },
         {{Code(0), EmailOutcome::Printed},
          {Code(1), EmailOutcome::Sent},
          {Code(2), EmailOutcome::NotReached},
          {Code(3), EmailOutcome::NotReached},
          {Code(4), EmailOutcome::NotReached},
          {Code(5), EmailOutcome::NotReached}},
         Code(2),
         "stopped on request"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer server;
        Documents docs;
        Recorder events;
        c.arrange(docs, events);
        Clients clients(MakeClients(6, 3));
        FakeTransport transport(server);
        StatementRunRequest request;
        request.printOthers = true;
        request.window = 1;  // one client at a time: what follows a stop is never begun
        const EmailRunResult r = RunStatements(request, clients, docs, transport, events);
        EXPECT_EQ(events.Outcomes(), c.expected);
        EXPECT_EQ(r.stoppedAt, c.stoppedAt);
        EXPECT_EQ(r.stopReason, c.reason);
        // No recipient is refused and no connection dropped in these cases, so each message that
        // reached the server must be reported as sent.
        EXPECT_EQ(server.messages, r.sent);
    }

    FakeServer server;
    Documents docs;
    Recorder events;
    Clients clients(MakeClients(6, 3));
    FakeTransport transport(server);
    StatementRunRequest request;
    // Three codes for a re-send: C0004 is in range and is sent, C0001 exists but lies before the
    // first client C0002, and GONE belongs to nobody. Clients that were not named, such as C0005,
    // get no outcome at all.
    request.selection.only = {Code(4), "GONE", Code(1)};
    request.selection.fromClient = Code(2);
    const EmailRunResult r = RunStatements(request, clients, docs, transport, events);
    EXPECT_EQ(events.Outcomes(), (std::map<std::string, EmailOutcome>{{Code(4), EmailOutcome::Sent}}));
    EXPECT_EQ(r.notResendable,
              (std::vector<std::pair<std::string, std::string>>{{Code(1), "before the range"},
                                                                {"GONE", "no client of this company has this code"}}));
}

}  // namespace
