#pragma once
// The e-mail run of statements as an engine without a screen: it walks the
// company's clients in code order, decides each one's delivery, has the
// e-mailed clients' documents made and sends them while the next are being
// made, and reports exactly one outcome per selected client, in client order,
// whatever order the server answers in.
//
// It reaches the world through three ports: the clients (ClientSource), the
// documents (DocumentPort) and the mail server (MailTransport). The statements
// screen and `norvane-statements --email` are adapters that feed it a request
// and show or log its events.
//
// Threads: the caller's thread walks the clients, prints paper statements and
// receives every event; documents are made on DocumentPort::Makers() threads
// (the caller's own when 1) and each mail connection has a thread of its own.
// At most `window` clients are between their selection and their outcome, so
// the run's memory does not grow with the number of clients.
#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sttm/run_outcome.h"

namespace norvane::sttm {

// The company's clients in code order.
class ClientSource {
public:
    virtual ~ClientSource() = default;
    // The next client; nothing at the end.
    virtual std::optional<EmailClient> Next() = 0;
    // How many clients there are, when known cheaply (for the time left).
    virtual std::optional<std::size_t> Count() { return std::nullopt; }
};

// One client's statement as a document to attach.
struct StatementDocument {
    QByteArray bytes;
    int pages = 0;         // 0: the client has nothing to state; nothing is sent
    std::string fileName;  // as the attachment is named
};

// Makes documents on one thread at a time.
class DocumentMaker {
public:
    virtual ~DocumentMaker() = default;
    // The client's statement in the e-mail layout. Throws: the client fails
    // (ERunWideFault stops the run, EAbort stops it as the user asked).
    virtual StatementDocument MakeEmailDocument(const EmailClient& client) = 0;
};

class DocumentPort {
public:
    virtual ~DocumentPort() = default;
    // How many makers may work at once, each on a thread of its own. With 1,
    // documents are made on the run's own thread by the maker of NewMaker.
    virtual int Makers() const { return 1; }
    // A maker for one thread; called once per making thread.
    virtual std::unique_ptr<DocumentMaker> NewMaker() = 0;
    // Prints the client's paper statement, on the run's own thread. Returns
    // the pages printed, 0 when the client has nothing to state. Throws as
    // MakeEmailDocument does.
    virtual int PrintPaper(const EmailClient& client) = 0;
};

// One message as the run hands it to the transport.
struct OutgoingMail {
    std::uint64_t id = 0;  // the run's own number; the reply carries it back
    std::string to;
    QStringList body;
    std::string attachmentName;
    QByteArray attachment;
};

enum class MailStatus {
    Accepted,    // the server took the message
    Refused,     // the server refused it (reply says why)
    NotStarted,  // nothing of it reached the server: it may go on another connection
    Unknown,     // it went out but no answer came: it is never sent again
};

struct MailReply {
    std::uint64_t id = 0;
    MailStatus status = MailStatus::Unknown;
    std::string text;  // the server's answer, or what happened to the connection
};

// One connection to the mail server, used by one thread.
class MailConnection {
public:
    virtual ~MailConnection() = default;
    // How many messages may be handed to Send at once: more than one when
    // the server takes commands in a pipeline.
    virtual std::size_t Depth() const { return 1; }
    // Sends the messages and answers for each by its id, in any order. A
    // message the connection could not begin (the server closed it, a limit
    // of messages per connection) comes back NotStarted.
    virtual std::vector<MailReply> Send(const std::vector<const OutgoingMail*>& mails) = 0;
    // False once the server has closed the connection (or it was lost).
    virtual bool Open() const = 0;
    // Says goodbye to the server; the connection is not used again.
    virtual void Close() = 0;
};

// Raised by MailTransport::Connect: the server cannot be reached or refuses us.
class EMailConnection : public Exception {
public:
    using Exception::Exception;
};

class MailTransport {
public:
    virtual ~MailTransport() = default;
    // A new connection, greeted and ready to send. Called on the thread that
    // will use it. Throws EMailConnection with the reason.
    virtual std::unique_ptr<MailConnection> Connect() = 0;
};

struct RunProgress {
    std::size_t walked = 0;            // clients of the company read so far
    std::optional<std::size_t> total;  // clients of the company, when known
    std::size_t outcomes = 0;          // selected clients accounted for
    double seconds = 0;                // since the run began
    double Rate() const;               // clients read a second
    std::optional<double> SecondsLeft() const;
};

class RunEvents {
public:
    virtual ~RunEvents() = default;
    // One selected client's outcome, in client order, on the run's thread.
    virtual void Outcome(const EmailRunEntry& entry) = 0;
    // Every few clients and at the end, on the run's thread.
    virtual void Progress(const RunProgress& progress) { (void)progress; }
    // Asked before each client that would get a statement: true stops the
    // run there (the rest are not reached).
    virtual bool StopAsked() { return false; }
};

struct StatementRunRequest {
    ClientSelection selection;
    bool printOthers = false;  // paper for the clients not e-mailed
    std::string message;       // the mail's text after the client's name and contact
    int language = 1;          // 1 English, other French (the run's own reasons)
    int connections = 1;       // mail connections at once
    std::size_t window = 0;    // clients in flight at most; 0: chosen from the connections
};

// Runs the request to the end. The result's entries stay empty: each outcome
// goes to events.Outcome. Throws only what the ports throw outside a client's
// turn (the client source).
EmailRunResult RunStatements(const StatementRunRequest& request, ClientSource& clients, DocumentPort& documents,
                             MailTransport& transport, RunEvents& events);

}  // namespace norvane::sttm
