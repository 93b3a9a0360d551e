#pragma once
// Renderers that write a document file from the page model, page by page as
// the run makes them. Each writes to a temporary file beside the target and
// puts it in place only when the run completed, so an interrupted run never
// leaves a half document under the target name. A run without pages writes
// nothing (PagesWritten() stays 0).
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "norvane/report/api.h"
#include "norvane/report/page_model.h"
#include "norvane/report/page_sink.h"

namespace norvane::report {

enum class ExportFormat { Pdf, Rtf, Html, Text };

class NORVANE_REPORT_API FileDocumentWriter : public PageSink {
public:
    explicit FileDocumentWriter(std::string path);
    ~FileDocumentWriter() override;
    int PagesWritten() const { return pages_; }
    const std::string& path() const { return path_; }
    // The document's title, for formats that carry one; before BeginDocument.
    virtual void SetTitle(const std::string& /*title*/) {}

protected:
    std::string TempPath() const { return path_ + ".part"; }
    // Renames the temporary file into place (ok) or removes it.
    void Finish(bool ok);
    std::string path_;
    int pages_ = 0;
    bool finished_ = false;
};

// PDF with vector text; the glyphs used are embedded (TrueType subsets) with
// their characters, so the text can be searched and copied. Written straight
// from the page model, a page at a time: nothing of a page is kept once it is
// written but its place in the file.
class NORVANE_REPORT_API PdfDocumentWriter : public FileDocumentWriter {
public:
    explicit PdfDocumentWriter(std::string path, std::string title = {});
    ~PdfDocumentWriter() override;
    void SetTitle(const std::string& title) override { title_ = title; }
    void BeginDocument(const PageSetup& setup) override;
    void AddPage(const Page& page) override;
    void EndDocument(bool ok) override;

private:
    struct File;
    std::string title_;
    std::unique_ptr<File> file_;
};

// RTF that word processors read alike and open quickly: each line of a page
// is one paragraph of the page's flow at an exact height, its texts set by
// indent and tab stops, and each page after the first starts with a page
// break. A text that overlaps another line stands in a shape in front of the
// page. A picture that stands at the same place on every page (a logo in the
// page header) is written once, in the document's header.
class NORVANE_REPORT_API RtfDocumentWriter : public FileDocumentWriter {
public:
    explicit RtfDocumentWriter(std::string path, std::string title = {});
    ~RtfDocumentWriter() override;
    void SetTitle(const std::string& title) override { title_ = title; }
    void BeginDocument(const PageSetup& setup) override;
    void AddPage(const Page& page) override;
    void EndDocument(bool ok) override;

private:
    // The pages go to a body file first: which pictures the header can carry
    // is known only once every page is made.
    std::string BodyPath() const { return TempPath() + ".body"; }
    std::string title_;
    std::ofstream out_;
    PageSetup setup_;
    // The pictures of the first page, and for each page which of them it
    // showed at the same place (written only in the header, or at the page's
    // mark when not every page had them).
    std::vector<PictureRun> repeated_;
    std::vector<std::vector<bool>> shownOn_;
};

// HTML: one absolutely positioned box per page, printable one page per sheet.
class NORVANE_REPORT_API HtmlDocumentWriter : public FileDocumentWriter {
public:
    explicit HtmlDocumentWriter(std::string path, std::string title = {});
    void SetTitle(const std::string& title) override { title_ = title; }
    void BeginDocument(const PageSetup& setup) override;
    void AddPage(const Page& page) override;
    void EndDocument(bool ok) override;

private:
    std::string title_;
    std::ofstream out_;
};

// Plain text on a grid of 10 characters and 6 lines to the inch; pages are
// separated by a form feed.
class NORVANE_REPORT_API TextDocumentWriter : public FileDocumentWriter {
public:
    using FileDocumentWriter::FileDocumentWriter;
    void BeginDocument(const PageSetup& setup) override;
    void AddPage(const Page& page) override;
    void EndDocument(bool ok) override;

private:
    std::ofstream out_;
};

NORVANE_REPORT_API std::unique_ptr<FileDocumentWriter> MakeDocumentWriter(ExportFormat format, const std::string& path,
                                                                          const std::string& title = {});
// "pdf", "rtf", "html", "txt": the usual file extension of a format.
NORVANE_REPORT_API const char* FormatExtension(ExportFormat format);

// Text rendering of one page, as the text writer lays it out (for tests too).
NORVANE_REPORT_API std::string PageAsText(const Page& page);

}  // namespace norvane::report
