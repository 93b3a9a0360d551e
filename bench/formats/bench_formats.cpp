// Cost of the per-figure work a statement run does on every transaction line:
// conversion and cent rounding, money and date text, and reading them back.
// Prints processor nanoseconds per call over a million calls each.
//
//   bench_formats [calls=1000000]
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "norvane/frame/CurrencyUnit.h"
#include "norvane/rtl/formats.h"
#include "norvane/rtl/settings.h"

using namespace norvane;

namespace {
// Results are stored here so that the optimizer must keep the calls that produce them.
volatile std::int64_t g_sink;

// Processor time, which holds on a busy machine.
double CpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

// The index goes to f so that a call can vary its input; the loop and the store to the sink are
// part of the figure.
template <class F>
void Measure(const char* name, int n, F&& f) {
    const double t0 = CpuNs();
    for (int i = 0; i < n; ++i) f(i);
    const double ns = (CpuNs() - t0) / n;
    std::printf("%-36s %10.1f ns/call\n", name, ns);
}
}  // namespace

int main(int argc, char** argv) {
    const int kN = argc > 1 ? std::atoi(argv[1]) : 1000000;
    frame::set_currency_rates(1.0f, 0.8f, 1.25f, 1.1f, 0.7f);
    // The LL suffix keeps the product in 64 bits, so a large call count does not overflow int.
    Measure("convert_amount (currency 2 -> 1)", kN,
            [](int i) { g_sink = frame::convert_amount(2, 2, Currency::FromRaw(1234567 + i * 37LL)).raw(); });
    Measure("round_cents", kN, [](int i) { g_sink = frame::round_cents(1234.5678 + i * 0.01).raw(); });
    Measure("FormatCurr #,##0.00", kN, [](int i) {
        g_sink = static_cast<std::int64_t>(FormatCurr("#,##0.00", Currency::FromRaw(123456789 + i)).size());
    });
    Measure("CurrToStrF", kN,
            [](int i) { g_sink = static_cast<std::int64_t>(CurrToStrF(Currency::FromRaw(-123456789 - i)).size()); });
    Measure("StrToCurr", kN, [](int i) { g_sink = StrToCurr(i % 2 ? "12345.67" : "-0.5").raw(); });
    // Day numbers cycle through 40000 to 44999, so the text changes from call to call.
    Measure("DateToStr DD/MM/YYYY", kN,
            [](int i) { g_sink = static_cast<std::int64_t>(DateToStr(40000 + i % 5000).size()); });
    Measure("StrToDate DD/MM/YYYY", kN, [](int i) { g_sink = StrToDate(i % 2 ? "15/12/2026" : " 1/ 2/2025"); });

    // The process id in the name keeps two runs at once from sharing a file.
    std::string ini =
        (std::filesystem::temp_directory_path() / ("nv_bench_" + std::to_string(::getpid()) + ".ini")).string();
    {
        // The inner scope closes the stream, so the text is on file before Open reads it.
        std::ofstream out(ini);
        out << "[Settings]\n";
        for (int k = 0; k < 40; ++k) out << "Value" << k << "=some text " << k << "\n";
    }
    // The count stays 20000 whatever the argument says. Each call opens the file anew, so the
    // figure is for a whole load plus one lookup.
    Measure("SettingsStore::Open (41 values)", 20000,
            [&](int) { g_sink = SettingsStore::Open(ini).ReadInteger("Value3", 0); });
    std::filesystem::remove(ini);
    return 0;
}
