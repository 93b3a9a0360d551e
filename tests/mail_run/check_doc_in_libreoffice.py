#!/usr/bin/python3
"""Checks, outside the test suite, that an e-mailed statement document opens in
LibreOffice and shows the figures of the printed statement.

  check_doc_in_libreoffice.py BIN_DIR [CLIENT_CODE]

Builds a demo installation with BIN_DIR/norvane-admin, writes one client's
statement with the e-mail layout as the e-mail export does (RTF in a ".doc")
and as a PDF with the same layout, converts the ".doc" to PDF with LibreOffice
headless, reads both with pdftotext and compares every amount on them.
Exit status 0 when the figures agree.
"""
import csv
import os
import re
import subprocess
import sys
import tempfile

AMOUNT = re.compile(r"-?[0-9][0-9\u00a0,]*[.,][0-9]{2}(?![0-9])")


def run(*args, **kw):
    subprocess.run(args, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def amounts(pdf):
    text = subprocess.run(["pdftotext", "-layout", pdf, "-"], check=True, stdout=subprocess.PIPE).stdout.decode()
    return sorted(re.sub(r"[ \u00a0]", "", m) for m in AMOUNT.findall(text)), text


def main():
    bin_dir = sys.argv[1]
    with tempfile.TemporaryDirectory() as work:
        inst = os.path.join(work, "inst")
        run(os.path.join(bin_dir, "norvane-admin"), "demo", inst)
        company = os.path.join(inst, "data", "1")
        code = sys.argv[2] if len(sys.argv) > 2 else None
        if code is None:
            cli = os.path.join(work, "cli.csv")
            run(os.path.join(bin_dir, "norvane-admin"), "export", company, "cli.DB", cli)
            with open(cli, newline="", encoding="utf-8") as fh:
                rows = list(csv.DictReader(fh))
            rows = [r for r in rows if float((r.get("Cli_current_bal") or "0").replace(",", ".")) > 0]
            code = rows[0]["Cli_code"]
        base = [os.path.join(bin_dir, "norvane-statements"), "--installation", inst, "--from", code, "--to", code,
                "--print-date", "30/11/2026", "--interest-rate", "18", "--email-layout", "--quiet"]
        doc = os.path.join(work, "stmt%s.doc" % code)
        pdf = os.path.join(work, "printed.pdf")
        run(*base, "--format", "rtf", "--output", doc)
        run(*base, "--format", "pdf", "--output", pdf)
        lo_out = os.path.join(work, "lo")
        env = dict(os.environ, HOME=work)
        run("soffice", "--headless", "--convert-to", "pdf", "--outdir", lo_out, doc, env=env, timeout=300)
        converted = os.path.join(lo_out, "stmt%s.pdf" % code)
        doc_amounts, doc_text = amounts(converted)
        pdf_amounts, _ = amounts(pdf)
        print("client %s: %d amounts on the printed statement, %d in the document opened by LibreOffice"
              % (code, len(pdf_amounts), len(doc_amounts)))
        if not pdf_amounts or doc_amounts != pdf_amounts:
            print("MISMATCH\nprinted:  %s\ndocument: %s" % (pdf_amounts, doc_amounts))
            print(doc_text)
            return 1
        print("same figures: " + " ".join(pdf_amounts))
        return 0


if __name__ == "__main__":
    sys.exit(main())
