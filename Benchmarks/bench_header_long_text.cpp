// What the queue header costs to show when a queue's texts are long: the
// header made, given a queue whose description, location, state message and
// state reason are 32,000 characters each, and laid out at a column's width;
// against the same with 1,000 characters each. The header lays out no more of
// a text than its rows show, so the long texts should cost about what the
// short ones do. Prints "ratio: X", the long texts' time over the short ones'.
#include "BenchmarkRatio.h"
#include "TarnelApp/Detail/PrinterHeaderView.h"

#include <QApplication>
#include <QLayout>

#include <cstddef>
#include <string>

using namespace DudiVed;

namespace {

IPPGroup queueWithTextsOf(std::size_t length)
{
    std::string words;
    while (words.size() < length)
        words += "lorem ipsum dolor sit amet ";
    words.resize(length);
    const auto text = [](const char* name, const std::string& value) {
        return IPPAttribute::string(name, IPPTag::textWithoutLanguage, { value });
    };
    return IPPGroup { IPPTag::printerAttributes,
        { text("printer-info", words), text("printer-state-message", std::string(length, 'x')),
            text("printer-location", words), IPPAttribute::string("printer-state-reasons", IPPTag(0x44), { words }) } };
}

void showHeader(benchmark::State& state, std::size_t length)
{
    const IPPGroup queue = queueWithTextsOf(length);
    for (auto _ : state) {
        PrinterHeaderView header;
        header.setContent(queue, std::nullopt, std::nullopt);
        header.resize(700, header.height());
        header.show();
        header.layout()->activate();
        QCoreApplication::sendPostedEvents();
    }
}

void BM_HeaderLongTexts(benchmark::State& state) { showHeader(state, 32000); }
void BM_HeaderShortTexts(benchmark::State& state) { showHeader(state, 1000); }

BENCHMARK(BM_HeaderLongTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeaderShortTexts)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (!BenchmarkRatio::initialize(argc, argv,
            { "--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true",
                "--benchmark_report_aggregates_only=true" }))
        return 1;
    BenchmarkRatio::Reporter reporter("median");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return BenchmarkRatio::printRatio(
        reporter, { { "32,000 over 1,000 characters", "BM_HeaderLongTexts", "BM_HeaderShortTexts" } });
}
