/*
 * Converts between page sizes and their names the way CUPS does. A table of known PWG sizes
 * carries each size's IPP/1.1 and PPD names. Parsers read names that spell out their own
 * dimensions, and formatters build a PWG name from a size. sizeOf goes from any keyword to a size,
 * trying each kind of name in turn; nameNear goes back from a size to the nearest table name or a
 * built "custom_" name. All lengths are ints in hundredths of a millimetre, points and inches
 * being converted at the edges, and every function reads only the constant table, keeping no
 * state.
 */
#include "DudiVed/Drivers/MediaSizes.h"

#include "DudiVed/Base/ASCII.h"
#include "DudiVed/Base/NumberText.h"

#include <array>
#include <cstdint>
#include <cstdlib>

namespace DudiVed::MediaSizes {

namespace {

    // The PWG 5101.1 sizes that CUPS 2.4 knows by name, in its order (which
    // decides between sizes equally near a page), with the IPP/1.1 and PPD
    // names it reads for them. Inch sizes are truncated to whole hundredths
    // of a millimetre, as CUPS keeps them.
    constexpr std::array knownSizes = std::to_array<Known>({
        { "na_index-3x5_3x5in", "", "3x5", 7620, 12700 },
        { "na_personal_3.625x6.5in", "", "EnvPersonal", 9207, 16510 },
        { "na_monarch_3.875x7.5in", "monarch-envelope", "EnvMonarch", 9842, 19050 },
        { "na_number-9_3.875x8.875in", "na-number-9-envelope", "Env9", 9842, 22542 },
        { "na_index-4x6_4x6in", "", "4x6", 10160, 15240 },
        { "na_number-10_4.125x9.5in", "na-number-10-envelope", "Env10", 10477, 24130 },
        { "na_a2_4.375x5.75in", "", "EnvA2", 11112, 14605 },
        { "na_number-11_4.5x10.375in", "", "Env11", 11430, 26352 },
        { "na_number-12_4.75x11in", "", "Env12", 12065, 27940 },
        { "na_5x7_5x7in", "", "5x7", 12700, 17780 },
        { "na_index-5x8_5x8in", "", "5x8", 12700, 20320 },
        { "na_number-14_5x11.5in", "", "Env14", 12700, 29210 },
        { "na_invoice_5.5x8.5in", "invoice", "Statement", 13970, 21590 },
        { "na_index-4x6-ext_6x8in", "", "6x8", 15240, 20320 },
        { "na_6x9_6x9in", "na-6x9-envelope", "6x9", 15240, 22860 },
        { "na_c5_6.5x9.5in", "", "6.5x9.5", 16510, 24130 },
        { "na_7x9_7x9in", "na-7x9-envelope", "7x9", 17780, 22860 },
        { "na_executive_7.25x10.5in", "executive", "Executive", 18415, 26670 },
        { "na_govt-letter_8x10in", "na-8x10", "8x10", 20320, 25400 },
        { "na_govt-legal_8x13in", "", "8x13", 20320, 33020 },
        { "na_quarto_8.5x10.83in", "quarto", "Quarto", 21590, 27508 },
        { "na_letter_8.5x11in", "na-letter", "Letter", 21590, 27940 },
        { "na_fanfold-eur_8.5x12in", "", "FanFoldGerman", 21590, 30480 },
        { "na_letter-plus_8.5x12.69in", "", "LetterPlus", 21590, 32232 },
        { "na_foolscap_8.5x13in", "", "FanFoldGermanLegal", 21590, 33020 },
        { "na_oficio_8.5x13.4in", "", "Oficio", 21590, 34036 },
        { "na_legal_8.5x14in", "na-legal", "Legal", 21590, 35560 },
        { "na_super-a_8.94x14in", "", "SuperA", 22707, 35560 },
        { "na_9x11_9x11in", "na-9x11-envelope", "9x11", 22860, 27940 },
        { "na_arch-a_9x12in", "arch-a", "ARCHA", 22860, 30480 },
        { "na_letter-extra_9.5x12in", "", "LetterExtra", 24130, 30480 },
        { "na_legal-extra_9.5x15in", "", "LegalExtra", 24130, 38100 },
        { "na_10x11_10x11in", "", "10x11", 25400, 27940 },
        { "na_10x13_10x13in", "na-10x13-envelope", "10x13", 25400, 33020 },
        { "na_10x14_10x14in", "na-10x14-envelope", "10x14", 25400, 35560 },
        { "na_10x15_10x15in", "na-10x15-envelope", "10x15", 25400, 38100 },
        { "na_11x12_11x12in", "", "11x12", 27940, 30480 },
        { "na_edp_11x14in", "", "11x14", 27940, 35560 },
        { "na_fanfold-us_11x14.875in", "", "11x14.875", 27940, 37782 },
        { "na_11x15_11x15in", "", "11x15", 27940, 38100 },
        { "na_ledger_11x17in", "tabloid", "Tabloid", 27940, 43180 },
        { "na_eur-edp_12x14in", "", "", 30480, 35560 },
        { "na_arch-b_12x18in", "arch-b", "ARCHB", 30480, 45720 },
        { "na_12x19_12x19in", "", "12x19", 30480, 48260 },
        { "na_b-plus_12x19.17in", "", "SuperB", 30480, 48691 },
        { "na_super-b_13x19in", "super-b", "13x19", 33020, 48260 },
        { "na_c_17x22in", "c", "AnsiC", 43180, 55880 },
        { "na_arch-c_18x24in", "arch-c", "ARCHC", 45720, 60960 },
        { "na_d_22x34in", "d", "AnsiD", 55880, 86360 },
        { "na_arch-d_24x36in", "arch-d", "ARCHD", 60960, 91440 },
        { "asme_f_28x40in", "f", "28x40", 71120, 101600 },
        { "na_wide-format_30x42in", "", "30x42", 76200, 106680 },
        { "na_e_34x44in", "e", "AnsiE", 86360, 111760 },
        { "na_arch-e_36x48in", "arch-e", "ARCHE", 91440, 121920 },
        { "na_f_44x68in", "", "AnsiF", 111760, 172720 },
        { "iso_a10_26x37mm", "iso-a10", "A10", 2600, 3700 },
        { "iso_a9_37x52mm", "iso-a9", "A9", 3700, 5200 },
        { "iso_a8_52x74mm", "iso-a8", "A8", 5200, 7400 },
        { "iso_a7_74x105mm", "iso-a7", "A7", 7400, 10500 },
        { "iso_a6_105x148mm", "iso-a6", "A6", 10500, 14800 },
        { "iso_a5_148x210mm", "iso-a5", "A5", 14800, 21000 },
        { "iso_a5-extra_174x235mm", "", "A5Extra", 17400, 23500 },
        { "iso_a4_210x297mm", "iso-a4", "A4", 21000, 29700 },
        { "iso_a4-tab_225x297mm", "", "A4Tab", 22500, 29700 },
        { "iso_a4-extra_235.5x322.3mm", "", "A4Extra", 23550, 32230 },
        { "iso_a3_297x420mm", "iso-a3", "A3", 29700, 42000 },
        { "iso_a4x3_297x630mm", "iso-a4x3", "A4x3", 29700, 63000 },
        { "iso_a4x4_297x841mm", "iso-a4x4", "A4x4", 29700, 84100 },
        { "iso_a4x5_297x1051mm", "iso-a4x5", "A4x5", 29700, 105100 },
        { "iso_a4x6_297x1261mm", "iso-a4x6", "A4x6", 29700, 126100 },
        { "iso_a4x7_297x1471mm", "iso-a4x7", "A4x7", 29700, 147100 },
        { "iso_a4x8_297x1682mm", "iso-a4x8", "A4x8", 29700, 168200 },
        { "iso_a4x9_297x1892mm", "iso-a4x9", "A4x9", 29700, 189200 },
        { "iso_a3-extra_322x445mm", "iso-a3-extra", "A3Extra", 32200, 44500 },
        { "iso_a2_420x594mm", "iso-a2", "A2", 42000, 59400 },
        { "iso_a3x3_420x891mm", "iso-a3x3", "A3x3", 42000, 89100 },
        { "iso_a3x4_420x1189mm", "iso-a3x4", "A3x4", 42000, 118900 },
        { "iso_a3x5_420x1486mm", "iso-a3x5", "A3x6", 42000, 148600 },
        { "iso_a3x6_420x1783mm", "iso-a3x6", "A3x6", 42000, 178300 },
        { "iso_a3x7_420x2080mm", "iso-a3x7", "A3x7", 42000, 208000 },
        { "iso_a1_594x841mm", "iso-a1", "A1", 59400, 84100 },
        { "iso_a2x3_594x1261mm", "iso-a2x3", "A2x3", 59400, 126100 },
        { "iso_a2x4_594x1682mm", "iso-a2x4", "A2x4", 59400, 168200 },
        { "iso_a2x5_594x2102mm", "iso-a2x5", "A2x5", 59400, 210200 },
        { "iso_a0_841x1189mm", "iso-a0", "A0", 84100, 118900 },
        { "iso_a1x3_841x1783mm", "iso-a1x3", "A1x3", 84100, 178300 },
        { "iso_a1x4_841x2378mm", "iso-a1x4", "A1x4", 84100, 237800 },
        { "iso_2a0_1189x1682mm", "", "1189x1682mm", 118900, 168200 },
        { "iso_a0x3_1189x2523mm", "", "A0x3", 118900, 252300 },
        { "iso_b10_31x44mm", "iso-b10", "ISOB10", 3100, 4400 },
        { "iso_b9_44x62mm", "iso-b9", "ISOB9", 4400, 6200 },
        { "iso_b8_62x88mm", "iso-b8", "ISOB8", 6200, 8800 },
        { "iso_b7_88x125mm", "iso-b7", "ISOB7", 8800, 12500 },
        { "iso_b6_125x176mm", "iso-b6", "ISOB6", 12500, 17600 },
        { "iso_b6c4_125x324mm", "", "125x324mm", 12500, 32400 },
        { "iso_b5_176x250mm", "iso-b5", "ISOB5", 17600, 25000 },
        { "iso_b5-extra_201x276mm", "", "ISOB5Extra", 20100, 27600 },
        { "iso_b4_250x353mm", "iso-b4", "ISOB4", 25000, 35300 },
        { "iso_b3_353x500mm", "iso-b3", "ISOB3", 35300, 50000 },
        { "iso_b2_500x707mm", "iso-b2", "ISOB2", 50000, 70700 },
        { "iso_b1_707x1000mm", "iso-b1", "ISOB1", 70700, 100000 },
        { "iso_b0_1000x1414mm", "iso-b0", "ISOB0", 100000, 141400 },
        { "iso_c10_28x40mm", "iso-c10", "EnvC10", 2800, 4000 },
        { "iso_c9_40x57mm", "iso-c9", "EnvC9", 4000, 5700 },
        { "iso_c8_57x81mm", "iso-c8", "EnvC8", 5700, 8100 },
        { "iso_c7_81x114mm", "iso-c7", "EnvC7", 8100, 11400 },
        { "iso_c7c6_81x162mm", "", "EnvC76", 8100, 16200 },
        { "iso_c6_114x162mm", "iso-c6", "EnvC6", 11400, 16200 },
        { "iso_c6c5_114x229mm", "", "EnvC65", 11400, 22900 },
        { "iso_c5_162x229mm", "iso-c5", "EnvC5", 16200, 22900 },
        { "iso_c4_229x324mm", "iso-c4", "EnvC4", 22900, 32400 },
        { "iso_c3_324x458mm", "iso-c3", "EnvC3", 32400, 45800 },
        { "iso_c2_458x648mm", "iso-c2", "EnvC2", 45800, 64800 },
        { "iso_c1_648x917mm", "iso-c1", "EnvC1", 64800, 91700 },
        { "iso_c0_917x1297mm", "iso-c0", "EnvC0", 91700, 129700 },
        { "iso_dl_110x220mm", "iso-designated", "EnvDL", 11000, 22000 },
        { "iso_ra4_215x305mm", "iso-ra4", "RA4", 21500, 30500 },
        { "iso_sra4_225x320mm", "iso-sra4", "SRA4", 22500, 32000 },
        { "iso_ra3_305x430mm", "iso-ra3", "RA3", 30500, 43000 },
        { "iso_sra3_320x450mm", "iso-sra3", "SRA3", 32000, 45000 },
        { "iso_ra2_430x610mm", "iso-ra2", "RA2", 43000, 61000 },
        { "iso_sra2_450x640mm", "iso-sra2", "SRA2", 45000, 64000 },
        { "iso_ra1_610x860mm", "iso-ra1", "RA1", 61000, 86000 },
        { "iso_sra1_640x900mm", "iso-sra1", "SRA1", 64000, 90000 },
        { "iso_ra0_860x1220mm", "iso-ra0", "RA0", 86000, 122000 },
        { "iso_sra0_900x1280mm", "iso-sra0", "SRA0", 90000, 128000 },
        { "jis_b10_32x45mm", "jis-b10", "B10", 3200, 4500 },
        { "jis_b9_45x64mm", "jis-b9", "B9", 4500, 6400 },
        { "jis_b8_64x91mm", "jis-b8", "B8", 6400, 9100 },
        { "jis_b7_91x128mm", "jis-b7", "B7", 9100, 12800 },
        { "jis_b6_128x182mm", "jis-b6", "B6", 12800, 18200 },
        { "jis_b5_182x257mm", "jis-b5", "B5", 18200, 25700 },
        { "jis_b4_257x364mm", "jis-b4", "B4", 25700, 36400 },
        { "jis_b3_364x515mm", "jis-b3", "B3", 36400, 51500 },
        { "jis_b2_515x728mm", "jis-b2", "B2", 51500, 72800 },
        { "jis_b1_728x1030mm", "jis-b1", "B1", 72800, 103000 },
        { "jis_b0_1030x1456mm", "jis-b0", "B0", 103000, 145600 },
        { "jis_exec_216x330mm", "", "216x330mm", 21600, 33000 },
        { "jpn_kaku1_270x382mm", "", "EnvKaku1", 27000, 38200 },
        { "jpn_kaku2_240x332mm", "", "EnvKaku2", 24000, 33200 },
        { "jpn_kaku3_216x277mm", "", "EnvKaku3", 21600, 27700 },
        { "jpn_kaku4_197x267mm", "", "EnvKaku4", 19700, 26700 },
        { "jpn_kaku5_190x240mm", "", "EnvKaku5", 19000, 24000 },
        { "jpn_kaku7_142x205mm", "", "EnvKaku7", 14200, 20500 },
        { "jpn_kaku8_119x197mm", "", "EnvKaku8", 11900, 19700 },
        { "jpn_chou4_90x205mm", "", "EnvChou4", 9000, 20500 },
        { "jpn_hagaki_100x148mm", "", "Postcard", 10000, 14800 },
        { "jpn_you4_105x235mm", "", "EnvYou4", 10500, 23500 },
        { "jpn_you6_98x190mm", "", "EnvYou6", 9800, 19000 },
        { "jpn_chou2_111.1x146mm", "", "", 11110, 14600 },
        { "jpn_chou3_120x235mm", "", "EnvChou3", 12000, 23500 },
        { "jpn_chou40_90x225mm", "", "EnvChou40", 9000, 22500 },
        { "jpn_oufuku_148x200mm", "", "DoublePostcardRotated", 14800, 20000 },
        { "jpn_kahu_240x322.1mm", "", "240x322mm", 24000, 32210 },
        { "prc_32k_97x151mm", "", "PRC32K", 9700, 15100 },
        { "prc_1_102x165mm", "", "EnvPRC1", 10200, 16500 },
        { "prc_2_102x176mm", "", "EnvPRC2", 10200, 17600 },
        { "prc_4_110x208mm", "", "EnvPRC4", 11000, 20800 },
        { "prc_8_120x309mm", "", "EnvPRC8", 12000, 30900 },
        { "prc_6_120x320mm", "", "", 12000, 32000 },
        { "prc_16k_146x215mm", "", "PRC16K", 14600, 21500 },
        { "prc_7_160x230mm", "", "EnvPRC7", 16000, 23000 },
        { "om_juuro-ku-kai_198x275mm", "", "198x275mm", 19800, 27500 },
        { "om_pa-kai_267x389mm", "", "267x389mm", 26700, 38900 },
        { "om_dai-pa-kai_275x395mm", "", "275x395mm", 27500, 39500 },
        { "roc_16k_7.75x10.75in", "", "roc16k", 19685, 27305 },
        { "roc_8k_10.75x15.5in", "", "roc8k", 27305, 39370 },
        { "oe_photo-l_3.5x5in", "", "3.5x5", 8890, 12700 },
        { "om_small-photo_100x150mm", "", "100x150mm", 10000, 15000 },
        { "om_italian_110x230mm", "", "EnvItalian", 11000, 23000 },
        { "om_large-photo_200x300", "", "200x300mm", 20000, 30000 },
        { "om_folio_210x330mm", "folio", "Folio", 21000, 33000 },
        { "om_folio-sp_215x315mm", "", "FolioSP", 21500, 31500 },
        { "om_invite_220x220mm", "", "EnvInvite", 22000, 22000 },
        { "om_small-photo_100x200mm", "", "100x200mm", 10000, 20000 },
        { "disc_standard_40x118mm", "", "Disc", 11800, 11800 },

    });

    // Hundredths of a millimetre in an inch, the scale every length here is kept in.
    constexpr int perInch = 2540;
    // A quarter inch in the same unit; formatName writes a size in inches only when both sides are
    // whole multiples of it, as 21590 (34 × 635, 8.5 in) is.
    constexpr int quarterInch = 635;
    // Within this of a known size a page takes its name.
    constexpr int nearEnough = 50;

    // A number as CUPS reads a length in a size name: digits, then a
    // fraction to at most as many places as the unit can tell apart, in
    // `numerator`/`denominator` hundredths of a millimetre per unit. `at`
    // ends up after the number (unchanged when there is none).
    int measurement(std::string_view text, std::size_t& at, std::int64_t numerator, std::int64_t denominator)
    {
        // The integer part and the fraction are kept as separate integers, the fraction as digits
        // over `divisor`, so no floating point enters the result.
        std::int64_t value = 0;
        std::int64_t fraction = 0;
        std::int64_t divisor = 1;
        // Caps how many fraction digits count: inches (2540/1) read up to five places, millimetres
        // (100/1) three, points (2540/72) seven; any further digits are skipped.
        const std::int64_t places = 10 * numerator * denominator;
        // Digits stop adding once the value reaches 2540 × 100000, which keeps the products in the
        // return line within 64 bits; the digits left over are skipped by the next loop.
        while (at < text.size() && ASCII::isDigit(text[at]) && value < perInch * 100000LL)
            value = value * 10 + (text[at++] - '0');
        while (at < text.size() && ASCII::isDigit(text[at]))
            ++at;
        // A '.' is consumed even when no digit follows it, which leaves the fraction zero.
        if (at < text.size() && text[at] == '.') {
            ++at;
            while (divisor < places && at < text.size() && ASCII::isDigit(text[at])) {
                fraction = fraction * 10 + (text[at++] - '0');
                divisor *= 10;
            }
            while (at < text.size() && ASCII::isDigit(text[at]))
                ++at;
        }
        // Both parts are scaled by the unit and truncated separately: "8.5" in inches gives 8 ×
        // 2540 + 5 × 2540 / 10 = 21590, and "612" in points gives 612 × 2540 / 72 = 21590.
        return static_cast<int>(value * numerator / denominator + fraction * numerator / denominator / divisor);
    }

    // Writes a length as inches with at most three decimals and no trailing zeros, for the size
    // part of an inch PWG name.
    std::string inches(int length)
    {
        // In CUPS's 32-bit arithmetic, which wraps for lengths over 2 km
        // (custom size ranges of roll printers reach them).
        const auto wrapped = static_cast<std::int32_t>(static_cast<std::uint32_t>(length) * 1000U + perInch / 2);
        // Rounds to the nearest thousandth of an inch: 27508 gives (27508000 + 1270) / 2540 =
        // 10830, so whole is 10 and fraction 830.
        const int thousandths = wrapped / perInch;
        const int whole = thousandths / 1000;
        const int fraction = thousandths % 1000;
        std::string text = NumberText::decimal(whole);
        if (fraction == 0) return text;
        const auto padded = [](int number, std::size_t digits) {
            std::string part = NumberText::decimal(number);
            return std::string(digits - std::min(digits, part.size()), '0') + part;
        };
        // Three places only when the last one is not zero; 830 ends in zero and falls to the next
        // line, giving "10.83".
        if (fraction % 10 != 0) return text + "." + padded(fraction, 3);
        // Two places, padded so that a fraction of 50 becomes ".05" rather than ".5".
        if (fraction % 100 != 0) return text + "." + padded(fraction / 10, 2);
        // Only tenths remain: 21590 rounds to 8500 thousandths and is written "8.5".
        return text + "." + NumberText::decimal(fraction / 100);
    }

    std::string millimetres(int length)
    {
        // Writes a length in millimetres with up to two decimals and no trailing zeros: 23550
        // gives "235.5", 11110 gives "111.1", 32232 gives "322.32".
        const int whole = length / 100;
        const int fraction = length % 100;
        std::string text = NumberText::decimal(whole);
        if (fraction == 0) return text;
        // A one-digit remainder is hundredths and needs the leading zero: 2605 gives "26.05".
        if (fraction % 10 != 0) return text + (fraction < 10 ? ".0" : ".") + NumberText::decimal(fraction);
        return text + "." + NumberText::decimal(fraction / 10);
    }

    // A PWG name that describes its own size: "<class>_<name>_<W>x<L><unit>"
    // with an optional "_<more>" after it. The unit is inches when it reads
    // "in", millimetres otherwise.
    std::optional<Size> selfDescribed(std::string_view name)
    {
        // Needs at least two underscores; a name such as "Letter" has none, so sizeOf goes on to
        // its later lookups.
        const std::size_t first = name.find('_');
        if (first == std::string_view::npos) return std::nullopt;
        const std::size_t second = name.find('_', first + 1);
        if (second == std::string_view::npos) return std::nullopt;
        const std::size_t start = second + 1;
        // Anything after a third underscore is ignored, and the unit is judged from the two
        // characters just before that underscore or the end.
        const std::size_t more = name.find('_', start);
        const std::size_t sizeEnd = more == std::string_view::npos ? name.size() : more;
        // Only "in" picks inches; any other ending, none included, is read as millimetres, so
        // "iso_a4_210x297mm" gives 21000 by 29700.
        const bool inch = sizeEnd >= start + 2 && name.substr(sizeEnd - 2, 2) == "in";
        const std::int64_t unit = inch ? perInch : 100;
        std::size_t at = start;
        Size size;
        // Worked: "na_letter_8.5x11in" gives 21590 by 27940; the unit letters after the length are
        // left unread.
        size.width = measurement(name, at, unit, 1);
        // A width not followed directly by 'x' means the third part is not a size at all.
        if (at >= name.size() || name[at] != 'x') return std::nullopt;
        ++at;
        size.length = measurement(name, at, unit, 1);
        // A disc is as wide as it is long.
        if (name.starts_with("disc_")) size.width = size.length;
        return size;
    }

    // "[Custom.]<W>x<L>[unit][.FullBleed]" as CUPS reads a PPD size name: in
    // points after "Custom.", inches otherwise, unless a unit follows.
    std::optional<Size> ppdDescribed(std::string_view name)
    {
        // Case is ignored in the prefix; with it the default unit is the point (2540/72 hundredths
        // each), without it the inch, until a unit suffix says otherwise.
        const bool custom = ASCII::startsWithIgnoringCase(name, "Custom.");
        std::size_t at = custom ? 7 : 0;
        std::int64_t numerator = perInch;
        std::int64_t denominator = custom ? 72 : 1;
        // Finds the first '.' not followed by a digit, where a suffix such as ".FullBleed" begins,
        // so decimal points inside the numbers are passed over.
        std::size_t dot = name.find('.', at);
        while (dot != std::string_view::npos && dot + 1 < name.size() && ASCII::isDigit(name[dot + 1]))
            dot = name.find('.', dot + 1);
        const std::size_t end = dot == std::string_view::npos ? name.size() : dot;
        // The unit is looked for in the two characters just before that suffix, and only when they
        // lie past the "Custom." prefix.
        if (end >= 2 && end - 2 > at) {
            std::size_t unit = end - 2;
            // A digit or '.' in the first of the two means the unit is a single letter, so the
            // check moves one on: in "2x3m" the rest is "m".
            if (ASCII::isDigit(name[unit]) || name[unit] == '.') ++unit;
            const std::string_view rest = name.substr(unit);
            // Worked: "Custom.100x150mm" ends in "mm" and gives 10000 by 15000; "4x6" leaves "x6",
            // which matches no unit, so it stays in inches, 10160 by 15240.
            if (ASCII::startsWithIgnoringCase(rest, "cm")) {
                numerator = 1000;
                denominator = 1;
            } else if (ASCII::startsWithIgnoringCase(rest, "ft")) {
                numerator = perInch * 12LL;
                denominator = 1;
            } else if (ASCII::startsWithIgnoringCase(rest, "in")) {
                numerator = perInch;
                denominator = 1;
            } else if (ASCII::startsWithIgnoringCase(rest, "mm")) {
                numerator = 100;
                denominator = 1;
            } else if (!rest.empty() && (rest.front() == 'm' || rest.front() == 'M')) {
                numerator = 100000;
                denominator = 1;
            } else if (ASCII::startsWithIgnoringCase(rest, "pt")) {
                numerator = perInch;
                denominator = 72;
            }
        }
        Size size;
        size.width = measurement(name, at, numerator, denominator);
        // `at` still 0 means a name without the prefix had no leading digits, as with "Letter", so
        // it names no size.
        if (at == 0 || at >= name.size() || name[at] != 'x') return std::nullopt;
        ++at;
        size.length = measurement(name, at, numerator, denominator);
        return size;
    }

} // namespace

// The table as a read-only span, in the order the file lists it.
std::span<const Known> known() { return knownSizes; }

// Rounds to the nearest hundredth of a millimetre by adding half of 72 before dividing: 612 pt
// gives (1554480 + 36) / 72 = 21590.
int fromPoints(float points) { return static_cast<int>((points * 2540.0F + 36.0F) / 72.0F); }

// Truncates rather than rounds: A4's 29700 is 841.9 points and gives 841.
int toWholePoints(int length) { return static_cast<int>(length * 72.0 / 2540.0); }

std::optional<std::string> nameNear(int width, int length)
{
    // A size of zero or less in either direction gets no name.
    if (width <= 0 || length <= 0) return std::nullopt;
    const Known* best = nullptr;
    // Starting above nearEnough makes the first size within range always become the best.
    int bestWidth = 999;
    int bestLength = 999;
    for (const Known& size : knownSizes) {
        const int dw = std::abs(size.width - width);
        const int dl = std::abs(size.length - length);
        // An exact match returns at once, the first in table order. Width is compared with width
        // and length with length, so a landscape page does not match its portrait entry.
        if (dw == 0 && dl == 0) return std::string(size.name);
        // A later candidate replaces the best only when it is no further off in either dimension,
        // and on a tie the later one wins; 21000 by 29710 takes A4, 0 and 10 off.
        if (dw <= nearEnough && dl <= nearEnough && dw <= bestWidth && dl <= bestLength) {
            best = &size;
            bestWidth = dw;
            bestLength = dl;
        }
    }
    if (best) return std::string(best->name);
    // Nothing lies within 50 on both sides: 10000 by 10000 becomes "custom_100x100mm_100x100mm".
    return formatName("custom", std::nullopt, width, length);
}

std::string formatName(std::string_view prefix, std::optional<std::string_view> name, int width, int length)
{
    // A given name with any character other than a lowercase letter, digit, '.' or '-' makes the
    // result an empty string instead of a name.
    if (name) {
        for (const char c : *name) {
            if (!ASCII::isLower(c) && !ASCII::isDigit(c) && c != '.' && c != '-') return {};
        }
    }
    // A disc is always named 40 mm wide whatever width it is given, the reverse of selfDescribed
    // setting its width to its length.
    if (prefix == "disc") width = 4000;
    // Inches only when both sides are whole quarter inches: 21590 by 27940 (34 and 44 quarters)
    // gives "8.5x11in", while A4's 21000 leaves 45 over and is written "210x297mm".
    const bool inch = width % quarterInch == 0 && length % quarterInch == 0;
    if (prefix.empty()) prefix = inch ? "oe" : "om";
    const std::string size
        = inch ? inches(width) + "x" + inches(length) + "in" : millimetres(width) + "x" + millimetres(length) + "mm";
    // Without a name the size text fills the middle too; with one, a prefix of "" and the name
    // "photo" at 10160 by 15240 give "oe_photo_4x6in".
    return std::string(prefix) + "_" + (name ? std::string(*name) : size) + "_" + size;
}

// Turns a PPD keyword into a lowercase, dash-separated IPP keyword of at most `limit` characters;
// `dashes` lists further characters that count as '-'.
std::string ippKeyword(std::string_view ppdKeyword, std::string_view dashes, std::size_t limit)
{
    const auto isDash = [&](char c) { return dashes.find(c) != std::string_view::npos; };
    // A keyword is kept as it is, cut only to `limit`, when it starts lowercase and has no
    // uppercase letter, no character from `dashes`, no "--" and no trailing '-'.
    if (!ppdKeyword.empty() && ASCII::isLower(ppdKeyword.front())) {
        bool asItIs = true;
        for (std::size_t i = 1; i < ppdKeyword.size() && asItIs; ++i) {
            const char c = ppdKeyword[i];
            asItIs = !ASCII::isUpper(c) && !isDash(c) && !(c == '-' && ppdKeyword[i - 1] == '-')
                && !(c == '-' && i + 1 == ppdKeyword.size());
        }
        if (asItIs) return std::string(ppdKeyword.substr(0, limit));
    }
    std::string keyword;
    // noDash starts true so that leading dashes are dropped, and stays true after a dash so that a
    // run of them collapses into one.
    bool noDash = true;
    for (std::size_t i = 0; i < ppdKeyword.size() && keyword.size() < limit; ++i) {
        const char c = ppdKeyword[i];
        if (ASCII::isAlphanumeric(c)) {
            keyword += ASCII::lowercased(c);
            noDash = false;
        } else if (c == '-' || isDash(c)) {
            if (!noDash) keyword += '-';
            noDash = true;
        } else {
            // Other characters, such as '.' or '_' when not in `dashes`, pass through unchanged.
            keyword += c;
            noDash = false;
        }
        if (noDash) continue;
        const char next = i + 1 < ppdKeyword.size() ? ppdKeyword[i + 1] : '\0';
        // A dash goes between a lowercase letter or digit and a following capital, so "ManualFeed"
        // becomes "manual-feed".
        if (!ASCII::isUpper(c) && ASCII::isAlphanumeric(c) && ASCII::isUpper(next) && keyword.size() < limit) {
            keyword += '-';
            noDash = true;
        } else if (!ASCII::isDigit(c) && ASCII::isDigit(next)) {
            keyword += '-';
            noDash = true;
        }
    }
    // A dash left at the end is trimmed, including one that went one past `limit`, so the result
    // never exceeds `limit`.
    while (!keyword.empty() && keyword.back() == '-')
        keyword.pop_back();
    return keyword;
}

// Tries, in order, the table's PWG names, a self-describing PWG name, the IPP/1.1 names, the PPD
// names and then PPD-style dimensions; the first that gives a size wins.
std::optional<Size> sizeOf(std::string_view keyword)
{
    for (const Known& size : knownSizes) {
        if (size.name == keyword) return Size { size.width, size.length };
    }
    // Comes before the legacy names, so a PWG-shaped keyword missing from the table is still read
    // by its own dimensions: "om_small_101x152mm" gives 10100 by 15200.
    if (auto size = selfDescribed(keyword)) return size;
    for (const Known& size : knownSizes) {
        // Entries with no name of this kind are skipped.
        if (!size.legacy.empty() && size.legacy == keyword) return Size { size.width, size.length };
    }
    for (const Known& size : knownSizes) {
        // PPD names are matched case-sensitively, so "Letter" gives 21590 by 27940, but "letter"
        // falls through to ppdDescribed, which finds no size in it.
        if (!size.ppd.empty() && size.ppd == keyword) return Size { size.width, size.length };
    }
    // The last resort, for names such as "Custom.612x792" or "10x15cm", which give 21590 by 27940
    // and 10000 by 15000.
    return ppdDescribed(keyword);
}

} // namespace DudiVed::MediaSizes
