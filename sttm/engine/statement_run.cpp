/*
 * Walks the clients on the caller's thread and gives each selected one a numbered slot, while
 * other threads mail the documents and, with more than one maker, make them too. Work passes
 * through makeQueue_, sendQueue_ and finished_; the caller's thread moves finished entries into
 * their slots and reports from the front, which restores client order. Queues, thread counts and
 * stop flags are shared under mu_; slots and results belong to the caller's thread. After a stop
 * the remaining clients are still read and accounted for. Makers are joined before senders, since
 * makers feed them.
 */
#include "sttm/statement_run.h"

#include <time.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <variant>

namespace norvane::sttm {

double RunProgress::Rate() const { return seconds > 0 ? static_cast<double>(walked) / seconds : 0.0; }

// Assumes the rest goes at the average rate so far: 250 of 1000 clients in 50 seconds is 5 a
// second, so 150 seconds are left. The comparison keeps the unsigned subtraction from wrapping
// when more clients were read than counted.
std::optional<double> RunProgress::SecondsLeft() const {
    const double rate = Rate();
    if (!total || rate <= 0) return std::nullopt;
    return *total > walked ? static_cast<double>(*total - walked) / rate : 0.0;
}

namespace {

// Seconds as a double, good only for differences. With the thread clock, both readings must be
// taken on the same thread.
double Now(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A message that a fresh connection could not begin this many times fails: a
// server that closes before taking anything is giving an answer, not a
// hiccup. (A connection that reaches its limit of messages is not counted.)
constexpr int kMostTries = 3;

// One e-mailed client between its document and its outcome.
struct Mail {
    // The slot number in client order. It also serves as the mail's id, which is how a reply finds
    // its client again.
    std::uint64_t seq = 0;
    std::string code;
    OutgoingMail mail;
    // Counts only the times a connection that had begun no message gave this mail back.
    int tries = 0;
};

struct MakeJob {
    std::uint64_t seq = 0;
    EmailClient client;
    std::string address;
};

struct Finished {
    std::uint64_t seq = 0;
    EmailRunEntry entry;
};

class Run {
public:
    Run(const StatementRunRequest& request, ClientSource& clients, DocumentPort& documents, MailTransport& transport,
        RunEvents& events)
        : request_(request), clients_(clients), documents_(documents), transport_(transport), events_(events) {
        connections_ = std::max(1, request.connections);
        makers_ = std::max(1, documents.Makers());
        // The default grows with the threads to keep them busy: 1 connection and 1 maker give 32 +
        // 8 = 40 clients, 4 connections and 2 makers give 128 + 16 = 144.
        window_ = request.window > 0 ? request.window
                                     : std::max<std::size_t>(16, 32 * static_cast<std::size_t>(connections_) +
                                                                     8 * static_cast<std::size_t>(makers_));
        // The caller's list may come unsorted or with repeats. This copy is put in the order the
        // binary searches need, and its positions index resendSeen in Go.
        only_ = request.selection.only;
        std::sort(only_.begin(), only_.end());
        only_.erase(std::unique(only_.begin(), only_.end()), only_.end());
        selection_ = request.selection;
        selection_.only = only_;
    }

    // Joins the threads also when a port or an event handler throws out of Go; destroying a
    // std::thread that is still joinable would end the process.
    ~Run() { Shutdown(); }

    EmailRunResult Go();

private:
    std::string Text(const char* english, const char* french) const {
        return request_.language == 1 ? english : french;
    }

    // The run stops taking clients; the first reason given is the one told.
    void HaltLocked(const std::string& code, const std::string& reason) {
        // The caller must hold mu_. Mails already in sendQueue_ are not withdrawn: the senders do
        // not look at halted_.
        if (halted_) return;
        halted_ = true;
        haltedAt_ = code;
        haltReason_ = reason;
    }
    bool Halted() {
        std::lock_guard lock(mu_);
        return halted_;
    }

    void StartSenders();
    void SenderLoop();
    void MakerLoop();
    std::variant<EmailRunEntry, Mail> MakeMail(DocumentMaker& maker, std::uint64_t seq, const EmailClient& c,
                                               const std::string& address);
    void Dispatch(const EmailClient& c, const DeliveryPlan& plan);
    void Complete(std::uint64_t seq, EmailRunEntry entry);
    // Takes what the threads finished, and accounts for the mails left when
    // no connection remains.
    void Collect(std::unique_lock<std::mutex>& lock);
    void EmitReady();
    void WaitForRoom();
    void Progress(bool force);
    void Shutdown();

    const StatementRunRequest& request_;
    ClientSource& clients_;
    DocumentPort& documents_;
    MailTransport& transport_;
    RunEvents& events_;
    int connections_ = 1, makers_ = 1;
    std::size_t window_ = 16;
    std::vector<std::string> only_;
    ClientSelection selection_;
    EmailRunResult result_;

    // The run's thread only: outcomes waiting for those before them.
    std::deque<std::optional<EmailRunEntry>> pending_;
    // base_ is the number of the front slot and next_ the number the next client gets, so pending_
    // holds next_ - base_ slots.
    std::uint64_t base_ = 0, next_ = 0;
    std::unique_ptr<DocumentMaker> inlineMaker_;
    std::size_t walked_ = 0;
    std::optional<std::size_t> total_;
    double start_ = 0, lastProgress_ = 0;

    // Shared with the threads, under mu_.
    std::mutex mu_;
    std::condition_variable runCv_, senderCv_, makerCv_;
    std::deque<MakeJob> makeQueue_;
    std::deque<Mail> sendQueue_;
    std::vector<Finished> finished_;
    // Jobs queued or being made. A job leaves the count under the same lock that files its entry
    // or mail, so at zero nothing is still between the queues.
    std::size_t makesPending_ = 0;
    bool noMoreMakes_ = false, noMoreMails_ = false;
    // Connections in use, and first connection attempts not yet answered. Go waits on both before
    // it takes a client.
    int sendersUp_ = 0, sendersTrying_ = 0;
    std::string connectError_;
    // lost_ says that a reconnect failed with no other sender up; lostSettled_ that one client has
    // already been named for it.
    bool lost_ = false, lostSettled_ = false;
    std::string lostReason_;
    bool halted_ = false;
    std::string haltedAt_, haltReason_;
    EmailRunTimes times_;
    std::vector<std::thread> senders_, makers_threads_;
};

void Run::StartSenders() {
    {
        std::lock_guard lock(mu_);
        // Set before any thread starts, because each one takes itself off this count after its
        // first attempt.
        sendersTrying_ = connections_;
    }
    for (int i = 0; i < connections_; ++i) senders_.emplace_back([this] { SenderLoop(); });
}

void Run::SenderLoop() {
    double wall = 0, cpu = 0;
    auto account = [&](double w0, double c0) {
        wall += Now(CLOCK_MONOTONIC) - w0;
        cpu += Now(CLOCK_THREAD_CPUTIME_ID) - c0;
    };
    // Call with mu_ held. The sums are cleared once added, so the next call does not count them
    // twice.
    auto addTimes = [&] {
        times_.sending += wall;
        times_.sendingCpu += cpu;
        wall = cpu = 0;
    };
    std::unique_ptr<MailConnection> conn;
    std::size_t taken = 0;  // messages this connection began
    std::string why;
    auto connect = [&]() -> bool {
        const double w0 = Now(CLOCK_MONOTONIC), c0 = Now(CLOCK_THREAD_CPUTIME_ID);
        try {
            conn = transport_.Connect();
            taken = 0;
        } catch (const std::exception& e) {
            conn.reset();
            why = e.what();
        }
        account(w0, c0);
        return conn != nullptr;
    };

    // The first attempt is made before any mail is taken, so a sender that cannot connect leaves
    // the queue untouched. Only the first failure's reason is kept for the result.
    const bool up = connect();
    {
        std::lock_guard lock(mu_);
        --sendersTrying_;
        if (up)
            ++sendersUp_;
        else if (connectError_.empty())
            connectError_ = why;
        addTimes();
    }
    runCv_.notify_all();
    if (!up) return;

    std::vector<Mail> batch;
    std::vector<const OutgoingMail*> outgoing;
    for (;;) {
        batch.clear();
        {
            std::unique_lock lock(mu_);
            // Being told that no more mails come is not enough to leave: the queue is emptied
            // first, including mails this sender has put back.
            senderCv_.wait(lock, [&] { return !sendQueue_.empty() || noMoreMails_; });
            if (sendQueue_.empty()) break;
            // At least one, or a depth of zero would give an empty batch and the loop would spin
            // without taking anything.
            const std::size_t depth = std::max<std::size_t>(1, conn->Depth());
            while (!sendQueue_.empty() && batch.size() < depth) {
                batch.push_back(std::move(sendQueue_.front()));
                sendQueue_.pop_front();
            }
        }
        if (!conn->Open()) {
            // The server closed the connection (its limit of messages, a
            // fault): one new connection; when that fails too, this sender
            // gives its mails back and stops.
            conn->Close();
            if (!connect()) {
                std::lock_guard lock(mu_);
                // Pushed from last to first so that the order holds: mails 7 and 8 go back as 8,
                // then 7, leaving 7 in front. They go back under the same lock that may set lost_,
                // so Collect finds the loss and its mails together.
                for (auto it = batch.rbegin(); it != batch.rend(); ++it) sendQueue_.push_front(std::move(*it));
                if (--sendersUp_ == 0) {
                    lost_ = true;
                    lostReason_ = "connection to the mail server lost: " + why;
                }
                addTimes();
                runCv_.notify_all();
                senderCv_.notify_all();
                return;
            }
        }
        outgoing.clear();
        // These pointers lead into batch, which must not change until Send has returned.
        for (const Mail& m : batch) outgoing.push_back(&m.mail);
        const double w0 = Now(CLOCK_MONOTONIC), c0 = Now(CLOCK_THREAD_CPUTIME_ID);
        std::vector<MailReply> replies;
        try {
            replies = conn->Send(outgoing);
        } catch (const std::exception& e) {
            // A transport that throws has lost track of what it sent: no
            // answer is taken for any of these mails, and none is sent again.
            for (const Mail& m : batch) replies.push_back({m.mail.id, MailStatus::Unknown, e.what()});
        }
        account(w0, c0);
        std::map<std::uint64_t, const MailReply*> byId;
        for (const MailReply& r : replies) {
            // Replies may come in any order, hence the lookup by id. If an id is answered twice,
            // the first reply counts.
            byId.emplace(r.id, &r);
            // The whole batch is counted before any mail is judged, so a mail turned back at a
            // message limit sees that others in its batch were begun.
            if (r.status != MailStatus::NotStarted) ++taken;
        }
        std::vector<Finished> done;
        std::vector<Mail> again;
        for (Mail& m : batch) {
            const auto found = byId.find(m.mail.id);
            // A mail without a reply may have gone out, so it is treated as Unknown and not sent
            // again.
            const MailReply r =
                found != byId.end() ? *found->second : MailReply{m.mail.id, MailStatus::Unknown, "no answer"};
            EmailRunEntry e{m.code, EmailOutcome::Failed, {}, m.mail.to, r.text, m.mail.attachment.size()};
            switch (r.status) {
                case MailStatus::Accepted:
                    e.outcome = EmailOutcome::Sent;
                    break;
                case MailStatus::NotStarted:
                    // With taken above zero the test ends early and tries does not grow. On
                    // connections that began nothing, the first and second return put the mail
                    // back in the queue and the third fails it.
                    if (taken > 0 || ++m.tries < kMostTries) {
                        again.push_back(std::move(m));
                        continue;
                    }
                    e.detail = "the mail was not accepted";
                    break;
                case MailStatus::Refused:
                case MailStatus::Unknown:
                    e.detail = "the mail was not accepted";
                    break;
            }
            done.push_back({m.seq, std::move(e)});
        }
        {
            // Mails to repeat go to the front, in their order, because the oldest unanswered
            // client holds back the reports of those after it.
            std::lock_guard lock(mu_);
            for (auto it = again.rbegin(); it != again.rend(); ++it) sendQueue_.push_front(std::move(*it));
            for (Finished& f : done) finished_.push_back(std::move(f));
            addTimes();
        }
        runCv_.notify_all();
        if (!again.empty()) senderCv_.notify_all();
    }
    const double w0 = Now(CLOCK_MONOTONIC), c0 = Now(CLOCK_THREAD_CPUTIME_ID);
    conn->Close();
    account(w0, c0);
    std::lock_guard lock(mu_);
    --sendersUp_;
    addTimes();
}

std::variant<EmailRunEntry, Mail> Run::MakeMail(DocumentMaker& maker, std::uint64_t seq, const EmailClient& c,
                                                const std::string& address) {
    StatementDocument doc;
    const double w0 = Now(CLOCK_MONOTONIC), c0 = Now(CLOCK_THREAD_CPUTIME_ID);
    // Adds the time on every way out of the function, exceptions included. It is declared before
    // the try, so the guards in the handlers below have released mu_ by the time its destructor
    // locks it; std::mutex cannot be locked twice by one thread.
    struct Timing {
        Run& run;
        double w0, c0;
        ~Timing() {
            const double w = Now(CLOCK_MONOTONIC) - w0, c = Now(CLOCK_THREAD_CPUTIME_ID) - c0;
            std::lock_guard lock(run.mu_);
            run.times_.documents += w;
            run.times_.documentsCpu += c;
        }
    } timing{*this, w0, c0};
    try {
        doc = maker.MakeEmailDocument(c);
    } catch (const ERunWideFault& e) {
        // Failed for the client that met the fault, while a user's stop below gives NotReached,
        // since nothing went wrong with that client's statement. Both halt the run; the general
        // handler further down fails this client only.
        std::lock_guard lock(mu_);
        HaltLocked(c.Cli_code, e.what());
        return EmailRunEntry{c.Cli_code, EmailOutcome::Failed, e.what(), address};
    } catch (const EAbort&) {
        const std::string why = Text("stopped by the user", "arrêté par l'utilisateur");
        std::lock_guard lock(mu_);
        HaltLocked(c.Cli_code, why);
        return EmailRunEntry{c.Cli_code, EmailOutcome::NotReached, why, address};
    } catch (const std::exception& e) {
        return EmailRunEntry{c.Cli_code, EmailOutcome::Failed,
                             std::string("the statement could not be written: ") + e.what(), address};
    }
    // No pages means no mail: the entry goes straight to its slot and the senders do not see this
    // client.
    if (doc.pages == 0) return EmailRunEntry{c.Cli_code, EmailOutcome::NothingToSend, "no page to state", address};
    Mail m;
    m.seq = seq;
    m.code = c.Cli_code;
    m.mail.id = seq;
    m.mail.to = address;
    m.mail.body = EmailBodyLines(c, request_.message);
    m.mail.attachmentName = std::move(doc.fileName);
    m.mail.attachment = std::move(doc.bytes);
    return m;
}

void Run::MakerLoop() {
    std::unique_ptr<DocumentMaker> maker;
    std::string why;
    try {
        maker = documents_.NewMaker();
    } catch (const std::exception& e) {
        // The thread goes on without a maker, because jobs may already be queued and each needs an
        // outcome or its slot would never fill.
        why = e.what();
    }
    for (;;) {
        MakeJob job;
        {
            std::unique_lock lock(mu_);
            makerCv_.wait(lock, [&] { return !makeQueue_.empty() || noMoreMakes_; });
            if (makeQueue_.empty()) break;
            job = std::move(makeQueue_.front());
            makeQueue_.pop_front();
            // After a halt the queue is still drained, one entry per job, so the count of pending
            // makes reaches zero.
            if (halted_ || !maker) {
                if (!maker) HaltLocked(job.client.Cli_code, "the statements cannot be made: " + why);
                // Only the client the halt names is failed. Jobs taken later, by this thread or
                // another, count as not reached.
                const bool first = !maker && haltedAt_ == job.client.Cli_code;
                finished_.push_back({job.seq,
                                     {job.client.Cli_code, first ? EmailOutcome::Failed : EmailOutcome::NotReached,
                                      haltReason_, job.address}});
                --makesPending_;
                runCv_.notify_all();
                continue;
            }
        }
        auto made = MakeMail(*maker, job.seq, job.client, job.address);
        {
            std::lock_guard lock(mu_);
            if (auto* entry = std::get_if<EmailRunEntry>(&made))
                finished_.push_back({job.seq, std::move(*entry)});
            else
                sendQueue_.push_back(std::move(std::get<Mail>(made)));
            --makesPending_;
        }
        runCv_.notify_all();
        senderCv_.notify_one();
    }
}

// For the run's thread only, and seq must not have been reported yet. With base_ at 40, number 43
// fills the slot at index 3.
void Run::Complete(std::uint64_t seq, EmailRunEntry entry) { pending_[seq - base_] = std::move(entry); }

void Run::Collect(std::unique_lock<std::mutex>& lock) {
    (void)lock;
    if (lost_) {
        // No connection is left: the first mail still waiting names the
        // loss, the rest were not reached.
        std::sort(sendQueue_.begin(), sendQueue_.end(), [](const Mail& a, const Mail& b) { return a.seq < b.seq; });
        for (Mail& m : sendQueue_) {
            const bool first = !lostSettled_;
            // The flag outlives this call: mails that makers finish after the loss come through
            // here later and are marked not reached. If the run had already halted, that earlier
            // reason is the one they carry.
            if (first) {
                lostSettled_ = true;
                HaltLocked(m.code, lostReason_);
            }
            finished_.push_back({m.seq,
                                 {m.code, first ? EmailOutcome::Failed : EmailOutcome::NotReached,
                                  first ? lostReason_ : haltReason_, m.mail.to}});
        }
        sendQueue_.clear();
    }
    for (Finished& f : finished_) Complete(f.seq, std::move(f.entry));
    finished_.clear();
}

// Stops at the first empty slot. With 5 still open and 6 and 7 filled nothing is reported; once 5
// is filled all three go out in order. It is called without mu_, so a slow event handler does not
// hold up the threads.
void Run::EmitReady() {
    while (!pending_.empty() && pending_.front()) {
        const EmailRunEntry entry = std::move(*pending_.front());
        pending_.pop_front();
        ++base_;
        result_.Count(entry.outcome);
        events_.Outcome(entry);
    }
}

void Run::WaitForRoom() {
    while (next_ - base_ >= window_) {
        {
            std::unique_lock lock(mu_);
            // A loss wakes the run only while mails are waiting, as those are what Collect turns
            // into entries; without that case nobody would answer for them and the wait would not
            // end.
            runCv_.wait(lock, [&] { return !finished_.empty() || (lost_ && !sendQueue_.empty()); });
            Collect(lock);
        }
        EmitReady();
    }
}

void Run::Progress(bool force) {
    const double now = Now(CLOCK_MONOTONIC);
    // At most about four reports a second, however fast clients are read; force lets the last one
    // through.
    if (!force && now - lastProgress_ < 0.25) return;
    lastProgress_ = now;
    events_.Progress({walked_, total_,
                      static_cast<std::size_t>(result_.sent + result_.printed + result_.failed + result_.nothingToSend +
                                               result_.notReached),
                      now - start_});
}

void Run::Dispatch(const EmailClient& c, const DeliveryPlan& plan) {
    // The number and the empty slot are taken together, before any work starts, so that an outcome
    // has a place to go however early it comes.
    const std::uint64_t seq = next_++;
    pending_.emplace_back();
    if (plan.way == DeliveryPlan::Way::Email) {
        if (makers_ > 1) {
            {
                std::lock_guard lock(mu_);
                makeQueue_.push_back({seq, c, plan.address});
                ++makesPending_;
            }
            makerCv_.notify_one();
            return;
        }
        // Made at the first client that needs it, so a run that only prints does not ask for a
        // maker.
        if (!inlineMaker_) {
            try {
                inlineMaker_ = documents_.NewMaker();
            } catch (const std::exception& e) {
                const std::string why = std::string("the statements cannot be made: ") + e.what();
                {
                    std::lock_guard lock(mu_);
                    // Scoped on its own because Complete touches only the run's own slots and
                    // needs no lock.
                    HaltLocked(c.Cli_code, why);
                }
                Complete(seq, {c.Cli_code, EmailOutcome::Failed, why, plan.address});
                return;
            }
        }
        auto made = MakeMail(*inlineMaker_, seq, c, plan.address);
        if (auto* entry = std::get_if<EmailRunEntry>(&made)) {
            Complete(seq, std::move(*entry));
        } else {
            {
                std::lock_guard lock(mu_);
                sendQueue_.push_back(std::move(std::get<Mail>(made)));
            }
            senderCv_.notify_one();
        }
        return;
    }
    if (plan.way == DeliveryPlan::Way::Paper) {
        // Printing happens here, on the run's thread, so clients are not read meanwhile, though
        // mails already queued keep going out.
        try {
            const int pages = documents_.PrintPaper(c);
            Complete(seq, pages == 0 ? EmailRunEntry{c.Cli_code, EmailOutcome::NothingToSend, "no page to state"}
                                     : EmailRunEntry{c.Cli_code, EmailOutcome::Printed, plan.why});
        } catch (const ERunWideFault& e) {
            {
                std::lock_guard lock(mu_);
                HaltLocked(c.Cli_code, e.what());
            }
            Complete(seq, {c.Cli_code, EmailOutcome::Failed, e.what()});
        } catch (const EAbort&) {
            const std::string why = Text("stopped by the user", "arrêté par l'utilisateur");
            {
                std::lock_guard lock(mu_);
                HaltLocked(c.Cli_code, why);
            }
            Complete(seq, {c.Cli_code, EmailOutcome::NotReached, why});
        } catch (const std::exception& e) {
            Complete(seq, {c.Cli_code, EmailOutcome::Failed,
                           std::string("the statement could not be printed: ") + e.what()});
        }
        return;
    }
    // Neither mailed nor printed: the plan already holds the outcome, such as an unusable address
    // or a client who takes no e-mail.
    Complete(seq, {c.Cli_code, plan.outcome, plan.why, plan.address});
}

void Run::Shutdown() {
    {
        std::lock_guard lock(mu_);
        noMoreMakes_ = true;
        // Set directly, without a code or reason, so that makers give up queued jobs when Go is
        // left by an exception. After a normal end there are none left, and the result reads the
        // recorded reason, not this flag.
        halted_ = true;
    }
    makerCv_.notify_all();
    // Makers first: one still at work may add a mail, and a sender told too early that no more
    // come could have left. A second call finds both lists empty.
    for (std::thread& t : makers_threads_) t.join();
    makers_threads_.clear();
    {
        std::lock_guard lock(mu_);
        noMoreMails_ = true;
    }
    senderCv_.notify_all();
    for (std::thread& t : senders_) t.join();
    senders_.clear();
}

EmailRunResult Run::Go() {
    start_ = lastProgress_ = Now(CLOCK_MONOTONIC);
    total_ = clients_.Count();

    StartSenders();
    {
        std::unique_lock lock(mu_);
        // One open connection is enough to begin; the others join when they are ready. Only when
        // every attempt has failed does the run count as not connected.
        runCv_.wait(lock, [&] { return sendersUp_ > 0 || sendersTrying_ == 0; });
        if (sendersUp_ == 0) {
            result_.connected = false;
            result_.stopReason = connectError_;
            // The walk below still takes place, so that each selected client gets an outcome. No
            // document is made and nothing is printed.
            halted_ = true;
        }
    }
    if (result_.connected && makers_ > 1) {
        for (int i = 0; i < makers_; ++i) makers_threads_.emplace_back([this] { MakerLoop(); });
    }

    // Which clients of a re-send the run came to, and why it left one out.
    std::vector<std::optional<std::string>> resendSeen(only_.size());
    while (std::optional<EmailClient> next = clients_.Next()) {
        const EmailClient& c = *next;
        ++walked_;
        const std::optional<std::string> refusal = SelectionRefusal(c, selection_);
        if (!only_.empty()) {
            const auto at = std::lower_bound(only_.begin(), only_.end(), c.Cli_code);
            // Three states per code: unset if no client had it, empty if it was selected,
            // otherwise the reason it was left out.
            if (at != only_.end() && *at == c.Cli_code)
                resendSeen[static_cast<std::size_t>(at - only_.begin())] = refusal.value_or(std::string());
        }
        if (refusal) {
            Progress(false);
            continue;
        }
        const DeliveryPlan plan = PlanDelivery(c, request_.printOthers);
        // Asked only for clients that would get a statement and while the run is not halted, so a
        // stop names a client it really held back.
        if (plan.way != DeliveryPlan::Way::None && !Halted() && events_.StopAsked()) {
            std::lock_guard lock(mu_);
            HaltLocked(c.Cli_code, Text("stopped on request", "arrêté sur demande"));
        }
        // Waiting comes before the stop flags are read, because a halt or a lost connection may
        // come to light during the wait.
        WaitForRoom();
        std::string stopReason;
        bool stopped = false;
        {
            std::lock_guard lock(mu_);
            stopped = halted_ || lost_;
            stopReason = halted_ ? haltReason_ : lostReason_;
            if (!result_.connected) stopReason = result_.stopReason;
        }
        if (stopped) {
            const std::uint64_t seq = next_++;
            pending_.emplace_back();
            // The rest only needs accounting for: they are the ones to send again.
            Complete(seq, plan.way != DeliveryPlan::Way::None
                              ? EmailRunEntry{c.Cli_code, EmailOutcome::NotReached, stopReason,
                                              plan.way == DeliveryPlan::Way::Email ? plan.address : std::string()}
                              : EmailRunEntry{c.Cli_code, plan.outcome, plan.why, plan.address});
        } else {
            Dispatch(c, plan);
        }
        {
            // Picks up whatever is finished without waiting, so outcomes are reported along the
            // way and not only when the window is full.
            std::unique_lock lock(mu_);
            Collect(lock);
        }
        EmitReady();
        Progress(false);
    }

    // Every client is dispatched: wait for the makers, then for the mails.
    {
        std::unique_lock lock(mu_);
        // Makers leave only once their queue is empty, so jobs already handed out are still made.
        noMoreMakes_ = true;
        makerCv_.notify_all();
        for (;;) {
            Collect(lock);
            // Senders are told that no more mails come only after the last make, or they could
            // leave while documents are still on the way.
            if (makesPending_ == 0 && !noMoreMails_) {
                noMoreMails_ = true;
                senderCv_.notify_all();
            }
            lock.unlock();
            EmitReady();
            lock.lock();
            if (base_ == next_) break;
            // The condition is checked under mu_, so an entry filed while EmitReady ran unlocked
            // is seen at once and no wake-up is missed.
            runCv_.wait(lock, [&] {
                return !finished_.empty() || (lost_ && !sendQueue_.empty()) || (makesPending_ == 0 && !noMoreMails_);
            });
        }
    }
    Shutdown();
    Progress(true);

    {
        std::lock_guard lock(mu_);
        // When no connection was made, the reason set at the start stays and no client is named.
        if (result_.connected) {
            result_.stoppedAt = haltedAt_;
            result_.stopReason = haltReason_;
        }
        result_.times = times_;
    }
    // Codes come out in sorted order. Those that were selected are left out here, whatever their
    // outcome was.
    for (std::size_t i = 0; i < only_.size(); ++i) {
        if (!resendSeen[i])
            result_.notResendable.emplace_back(
                only_[i], Text("no client of this company has this code", "aucun client de la société n'a ce code"));
        else if (!resendSeen[i]->empty())
            result_.notResendable.emplace_back(only_[i], *resendSeen[i]);
    }
    return result_;
}

}  // namespace

EmailRunResult RunStatements(const StatementRunRequest& request, ClientSource& clients, DocumentPort& documents,
                             MailTransport& transport, RunEvents& events) {
    Run run(request, clients, documents, transport, events);
    return run.Go();
}

}  // namespace norvane::sttm
