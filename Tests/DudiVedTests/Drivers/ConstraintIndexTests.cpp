// The constraints of a PPD by option: letter case, both sides of a
// constraint, and an index that outlives the PPD it was made on in a copy.
#include "DudiVed/Drivers/ConstraintIndex.h"
#include "DudiVed/Drivers/PPD.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using DudiVed::ConstraintIndex;
using DudiVed::PPD;

namespace {

// An option with two choices, then the installable option, then the
// constraints; options at 0, 1 and 2.
std::string ppdWith(const std::string& constraints)
{
    std::string text;
    for (const std::string keyword : { "Duplex", "InputSlot", "OptionDuplexer" }) {
        text += "*OpenUI *" + keyword + ": PickOne\n*Default" + keyword + ": A\n*" + keyword + " A: \"\"\n*" + keyword
            + " B: \"\"\n*CloseUI: *" + keyword + "\n";
    }
    return text + constraints;
}

struct Seen {
    PPD::Constraint constraint;
    std::optional<std::size_t> other;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> seen(const PPD& ppd, std::string_view keyword)
{
    std::vector<Seen> result;
    for (const auto& entry : ConstraintIndex::of(ppd).on(keyword))
        result.push_back({ entry.constraint, entry.other });
    return result;
}

} // namespace

TEST(ConstraintIndex, TurnsEveryConstraintTowardsEachOptionItNames)
{
    const PPD ppd(ppdWith("*UIConstraints: *duplex B *OPTIONDUPLEXER A\n"
                          "*NonUIConstraints: *OptionDuplexer A *Duplex\n"
                          "*UIConstraints: *Duplex A *Duplex B\n"
                          "*UIConstraints: *Duplex *Stapler\n"
                          "*UIConstraints: *InputSlot A *Stapler\n"));
    EXPECT_EQ(seen(ppd, "Duplex"),
        (std::vector<Seen> {
            { { "duplex", "B", "OPTIONDUPLEXER", "A" }, 2 },
            { { "Duplex", "", "OptionDuplexer", "A" }, 2 },
            { { "Duplex", "A", "Duplex", "B" }, 0 },
            { { "Duplex", "B", "Duplex", "A" }, 0 },
            { { "Duplex", "", "Stapler", "" }, std::nullopt },
        }));
    EXPECT_EQ(seen(ppd, "optionduplexer"),
        (std::vector<Seen> {
            { { "OPTIONDUPLEXER", "A", "duplex", "B" }, 0 },
            { { "OptionDuplexer", "A", "Duplex", "" }, 0 },
        }));
    EXPECT_EQ(seen(ppd, "Stapler"),
        (std::vector<Seen> {
            { { "Stapler", "", "Duplex", "" }, 0 },
            { { "Stapler", "", "InputSlot", "A" }, 1 },
        }));
    EXPECT_TRUE(seen(ppd, "PageSize").empty());
    EXPECT_TRUE(seen(PPD(), "Duplex").empty());
}

TEST(ConstraintIndex, StaysWithTheCopiesOfItsPPD)
{
    // Words longer than a short string holds, from a text that is gone
    // before the index is read.
    auto text = std::make_unique<std::string>(ppdWith("*UIConstraints: *InputSlotWithALongName A *Duplex\n"));
    auto original = std::make_unique<PPD>(*text);
    text.reset();
    const auto& made = ConstraintIndex::of(*original);
    const PPD copied = *original;
    EXPECT_EQ(&ConstraintIndex::of(copied), &made);
    PPD moved = std::move(*original);
    EXPECT_EQ(&ConstraintIndex::of(moved), &made);
    // What is left of a moved PPD gets an index of its own.
    EXPECT_TRUE(ConstraintIndex::of(*original).on("Duplex").empty());
    original.reset();
    moved = PPD();
    EXPECT_TRUE(ConstraintIndex::of(moved).on("Duplex").empty());
    EXPECT_EQ(seen(copied, "Duplex"),
        (std::vector<Seen> { { { "Duplex", "", "InputSlotWithALongName", "A" }, std::nullopt } }));
}
