#pragma once
// Treft_dm: one cursor per reference table (sales representatives, payment
// terms, territories, ledger accounts, invoice formats), with the rules of the
// client screen's cursor: each insert, edit and delete in a transaction of its
// own; no change started on a row another user is changing; no save over
// another user's save made in the meantime; checks before writing; and no
// deletion of a code a client uses.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "norvane/db/db.h"
#include "reft/ref_screen_port.h"
#include "reft/reference_tables.h"

namespace norvane::reft {

class Treft_dm {
public:
    using LockRetry = std::function<void(const std::function<void()>& call)>;

    explicit Treft_dm(RefScreenPort* screen = nullptr);
    ~Treft_dm();
    Treft_dm(const Treft_dm&) = delete;
    Treft_dm& operator=(const Treft_dm&) = delete;
    void AttachScreen(RefScreenPort* screen);

    // Points the connections at the company of `companyCode` under `dataRoot`
    // (the company's folder is the root followed directly by the code).
    void PointAt(const std::string& dataRoot, const std::string& companyCode);

    // Commit, rollback and a deletion's transaction start run through it; the
    // default pauses between attempts and gives up after a while.
    void SetLockRetry(LockRetry retry) { lockRetry_ = std::move(retry); }

    db::Table& TableOf(RefKind kind) { return pages_[Index(kind)].table; }
    db::Database& DatabaseOf(RefKind kind);
    // The kind of a cursor of this module (for the screen's navigators).
    std::vector<db::Table*> OpenOrder();
    void CloseAll();

    // The first client that uses `value` in one of the kind's client fields:
    // in the open company, and for the shared tables (terms, territories) in
    // every other company of the data folder too.
    std::optional<ClientUse> FirstClientUsing(RefKind kind, const db::Value& value);

    // What the row on the cursor holds, as the checks read it.
    RefRow RowOf(RefKind kind);

    db::Database CompanyDb{"reftco"};
    db::Database SharedDb{"reftsh"};

private:
    struct Page {
        db::Table table;
        db::Table probe;  // a second cursor: existence, locks and what is stored now
        std::vector<std::pair<std::string, db::Value>> asRead;
    };
    static std::size_t Index(RefKind k) { return static_cast<std::size_t>(k); }

    void BeforeInsert(RefKind k);
    void BeforeEdit(RefKind k);
    void AfterEdit(RefKind k);
    void BeforePost(RefKind k);
    void AfterPost(RefKind k);
    void AfterCancel(RefKind k);
    void BeforeDelete(RefKind k);
    void AfterDelete(RefKind k);

    bool HeldByAnotherUser(RefKind k);
    void CheckNotOverwritten(RefKind k);
    void CheckUnique(RefKind k);
    void RefuseIfUsed(RefKind k, const db::Value& value, int line);
    void EndChange(RefKind k, const std::function<void()>& call);
    [[noreturn]] void Reject(RefKind k, int line, RefBox box, const std::vector<std::string>& args = {});
    std::optional<ClientUse> ClientIn(const std::string& directory, RefKind kind, const db::Value& value);

    RefScreenPort* screen_;
    LockRetry lockRetry_;
    std::string dataRoot_, companyCode_;
    std::array<Page, kRefKinds> pages_;
};

}  // namespace norvane::reft
