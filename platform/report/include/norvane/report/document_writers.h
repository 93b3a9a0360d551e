#pragma once
// Renderers that write a document file from the page model, page by page as
// the run makes them. Each writes to a temporary file beside the target and
// puts it in place only when the run completed, so an interrupted run never
// leaves a half document under the target name. A run without pages writes
// nothing (PagesWritten() stays 0).
#include <fstream>
#include <memory>
#include <string>

#include "norvane/report/api.h"
#include "norvane/report/page_sink.h"

namespace norvane::report {

enum class ExportFormat { Pdf, Rtf, Html, Text };

class NORVANE_REPORT_API FileDocumentWriter : public PageSink {
public:
    explicit FileDocumentWriter(std::string path);
    ~FileDocumentWriter() override;
    int PagesWritten() const { return pages_; }
    const std::string& path() const { return path_; }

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
    void BeginDocument(const PageSetup& setup) override;
    void AddPage(const Page& page) override;
    void EndDocument(bool ok) override;

private:
    struct File;
    std::string title_;
    std::unique_ptr<File> file_;
};

// RTF: a page per page, each text and picture in a shape placed on the page
// (text boxes as word processors write them).
class NORVANE_REPORT_API RtfDocumentWriter : public FileDocumentWriter {
public:
    using FileDocumentWriter::FileDocumentWriter;
    void BeginDocument(const PageSetup& setup) override;
    void AddPage(const Page& page) override;
    void EndDocument(bool ok) override;

private:
    std::ofstream out_;
    PageSetup setup_;
};

// HTML: one absolutely positioned box per page, printable one page per sheet.
class NORVANE_REPORT_API HtmlDocumentWriter : public FileDocumentWriter {
public:
    explicit HtmlDocumentWriter(std::string path, std::string title = {});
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

NORVANE_REPORT_API std::unique_ptr<FileDocumentWriter> MakeDocumentWriter(ExportFormat format,
                                                                          const std::string& path,
                                                                          const std::string& title = {});
// "pdf", "rtf", "html", "txt": the usual file extension of a format.
NORVANE_REPORT_API const char* FormatExtension(ExportFormat format);

// Text rendering of one page, as the text writer lays it out (for tests too).
NORVANE_REPORT_API std::string PageAsText(const Page& page);

}  // namespace norvane::report
