// Names from cupsd as the app keeps them (their bytes, whatever they are) and
// as it shows them (readable, told apart, unable to reorder their neighbours).
#include "TarnelApp/Core/Texts.h"

#include <QTest>

#include <string>

class TextsTests : public QObject {
    Q_OBJECT

private slots:
    void namesKeepTheirBytes()
    {
        const std::string cases[] = {
            "Lab",
            "",
            "bad\xFF",
            "bad\xEF\xBF\xBD",
            "Caf\xC3\xA9",
            "Caf\xE9",
            "\xC3",
            "\xED\xB2\x80",
            "\xF0\x9F\x96\xA8 printer",
            "\xF0\x9F\x96",
            std::string("a\xE2\x80\xAE") + "b",
            "\xC0\xAF",
        };
        for (const auto& bytes : cases) {
            const QString name = Texts::name(bytes);
            QCOMPARE(Texts::bytes(name), bytes);
            for (const auto& other : cases) {
                if (other != bytes) QVERIFY2(Texts::name(other) != name, other.c_str());
            }
        }
        // Text typed by the user goes out as its UTF-8.
        QCOMPARE(Texts::bytes(QStringLiteral("Caf\u00E9")), std::string("Caf\xC3\xA9"));
    }

    void shownNamesAreReadableAndApart()
    {
        const struct {
            std::string bytes;
            QString shown;
        } cases[] = {
            { "Lab", QStringLiteral("Lab") },
            { "bad\xFF", QStringLiteral("bad\\xFF") },
            { "bad\xEF\xBF\xBD", QStringLiteral("bad\uFFFD") },
            { "Caf\xE9", QStringLiteral("Caf\\xE9") },
            { "Caf\xC3\xA9", QStringLiteral("Caf\u00E9") },
            // Direction controls are shown, not obeyed.
            { "report\xE2\x80\xAEgnp.exe", QStringLiteral("report\\u{202E}gnp.exe") },
            { "a\xE2\x81\xA7"
              "b\xE2\x81\xA9",
                QStringLiteral("a\\u{2067}b\\u{2069}") },
            { "\xD8\x9C"
              "x",
                QStringLiteral("\\u{061C}x") },
            { "two\nlines\t", QStringLiteral("two\\x0Alines\\x09") },
            // A backslash is doubled, so no name looks like an escape.
            { "bad\\xFF", QStringLiteral("bad\\\\xFF") },
            // Right-to-left letters are isolated from the text around them.
            { "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 2", QStringLiteral("\u2068\u05E9\u05DC\u05D5\u05DD 2\u2069") },
        };
        for (const auto& c : cases) {
            QCOMPARE(Texts::shown(c.bytes), c.shown);
            QCOMPARE(Texts::shown(Texts::name(c.bytes)), c.shown);
        }
    }
};

QTEST_MAIN(TextsTests)
#include "TextsTests.moc"
