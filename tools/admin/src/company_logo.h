#pragma once
// The logo of a company: arecfrmI.dat, whose first line names the picture as
// its first comma-text item, and the picture itself. Carried between places
// (folders and database servers) by copy, the demo and the Paradox import.
#include <optional>
#include <string>

namespace norvane::admin {

// The first comma-text item of a line: quoted (a doubled quote is one quote),
// or up to a comma or blank.
std::string FirstItem(const std::string& line);
// The text quoted as a comma-text item, so that blanks and commas survive.
std::string QuotedItem(const std::string& s);

struct CompanyLogo {
    std::string pointer;      // the text of arecfrmI.dat
    std::string pictureName;  // the picture's file name; empty: none found
    std::optional<std::string> pictureBytes;
};

// The logo of the company at `location`: the pointer, and the picture it names
// found among the company's files by its name, else (in a folder) where the
// pointer says. Nothing when the company has no arecfrmI.dat.
std::optional<CompanyLogo> ReadCompanyLogo(const std::string& location);

// Writes the picture among the company's files and a pointer naming it: by
// its name alone on a database server, by its full path in a folder. A logo
// without its picture keeps its pointer as it was.
void PutCompanyLogo(const std::string& location, const CompanyLogo& logo);

}  // namespace norvane::admin
