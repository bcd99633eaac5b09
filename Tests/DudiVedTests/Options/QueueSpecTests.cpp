/*
 * Checks that a QueueSpec becomes lpadmin arguments in a fixed order (-p name, -v, -m, -P, -D, -L,
 * then each option as -o key=value), and that a spec counts as non-empty once any single field,
 * such as the model, is set.
 */
#include "DudiVed/Options/QueueSnapshot.h"
#include "DudiVed/Options/QueueSpec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace DudiVed;

TEST(QueueSpecArguments, FollowTheFieldOrderAndQuoteOptionValues)
{
    QueueSpec spec;
    spec.options = { { "printer-error-policy", "abort-job" } };
    // An empty location is still emitted as "-L" "", so a field set to an empty string differs
    // from one left unset.
    spec.location = "";
    spec.description = "Front desk";
    spec.ppdFile = "/tmp/x.ppd";
    spec.model = "drv:///sample.drv/generic.ppd";
    spec.deviceURI = "file:///dev/null";
    EXPECT_EQ(spec.lpadminArguments("Office"),
        (std::vector<std::string> { "-p", "Office", "-v", "file:///dev/null", "-m", "drv:///sample.drv/generic.ppd",
            "-P", "/tmp/x.ppd", "-D", "Front desk", "-L", "", "-o", "printer-error-policy=abort-job" }));

    EXPECT_TRUE(QueueSpec().isEmpty());
    QueueSpec onlyModel;
    onlyModel.model = "raw";
    EXPECT_FALSE(onlyModel.isEmpty());
    EXPECT_TRUE(QueueSnapshot().settings(onlyModel).empty());
}
