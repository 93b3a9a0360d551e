#pragma once
// What the report engine needs of a data set: a walk over its records and the
// display text of a field of the current record. Filters, calculated fields and
// master-detail links are the data set's own business: a detail data set linked
// to a master shows the master's current record's details after First().
#include <string>
#include <string_view>

#include "norvane/report/api.h"

namespace norvane::report {

class NORVANE_REPORT_API Dataset {
public:
    virtual ~Dataset();
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;
    // Number of records the walk will visit, or -1 when counting is not cheap.
    virtual int RecordCount() const { return -1; }
    virtual bool HasField(std::string_view field) const = 0;
    // The field's text as it is shown (formatted by the field); "" for a
    // field the data set does not have.
    virtual std::string DisplayText(std::string_view field) const = 0;
    // A data set that can find a field once and show it by position many
    // times gives the field's position here (>= 0) and its text through
    // DisplayTextAt; -1 (the default) has DisplayText called by name each time.
    virtual int FieldIndex(std::string_view field) const { return -1; }
    virtual std::string DisplayTextAt(int index) const { return {}; }
};

}  // namespace norvane::report
