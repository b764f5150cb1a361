#include "libs/CsvReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using KeLibs::CsvReader;

namespace {

using Records = std::vector<std::vector<std::string>>;

Records read(const char* text)
{
    CsvReader reader{QByteArrayView(text)};
    Records records;
    std::vector<QByteArray> fields;
    while (reader.next(fields)) {
        records.emplace_back();
        for (const QByteArray& field : fields)
            records.back().push_back(field.toStdString());
    }
    return records;
}

TEST(CsvReaderTest, SplitsRecordsAndFieldsAsRfc4180Says)
{
    struct Case {
        const char* text;
        Records records;
        const char* reason;
    };
    const Case cases[] = {
        {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}, "CRLF ends a record"},
        {"a,b\nc,d", {{"a", "b"}, {"c", "d"}}, "a lone LF too, and the last line needs no break"},
        {"MA-S,70B3D5F2F,TELEPLATFORMS,\"Polbina st., 3/1 Moscow\"\r\n",
         {{"MA-S", "70B3D5F2F", "TELEPLATFORMS", "Polbina st., 3/1 Moscow"}}, "a quoted comma is the field's"},
        {"\"Cisco Systems, Inc\",x", {{"Cisco Systems, Inc", "x"}}, "quoted first field"},
        {"\"say \"\"hi\"\"\",x", {{"say \"hi\"", "x"}}, "a doubled quote is one quote"},
        {"\"two\r\nlines\",x\r\ny", {{"two\r\nlines", "x"}, {"y"}}, "a quoted line break stays in the field"},
        {"a,,\r\n", {{"a", "", ""}}, "empty fields, a trailing one too"},
        {"a\r\n\r\nb", {{"a"}, {""}, {"b"}}, "a blank line is one empty field"},
        {"a\rb,c", {{"a\rb", "c"}}, "a lone CR is text"},
        {"\"open,to the end", {{"open,to the end"}}, "a quote left open runs to the end"},
        {"\"ab\"cd,e", {{"abcd", "e"}}, "text after a closing quote joins the field"},
        {"", {}, "nothing, no record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(read(c.text), c.records);
    }
}

} // namespace
