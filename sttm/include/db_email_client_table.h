#pragma once
// The e-mail run's client walk over the data module's client table (cli.DB).
#include "email_run.h"
#include "norvane/data/readers.h"

namespace norvane::sttm {

class DbEmailClientTable final : public EmailClientTable {
public:
    explicit DbEmailClientTable(db::Table& clients) : table_(clients) {}
    void Open() override;
    void First() override;
    bool Eof() const override;
    void Next() override;
    EmailClient Current() const override;
    void Close() override;

private:
    db::Table& table_;
    mutable data::EmailClientReader reader_ = data::MakeEmailClientReader();
};

}  // namespace norvane::sttm
