#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace KeLibs {

// Reads RFC 4180 text record by record: commas separate fields, CRLF (or a
// lone LF) ends a record, and a field in double quotes may hold commas, line
// breaks and doubled quotes. Forgiving as readers should be: a quote left
// open runs to the end, text after a closing quote joins the field, and a
// blank line is a record of one empty field. Never throws.
class CsvReader {
public:
    explicit CsvReader(QByteArrayView text) : text_(text) {}

    // The next record's fields, or false once the text is used up.
    bool next(std::vector<QByteArray>& fields);

private:
    QByteArrayView text_;
    qsizetype at_ = 0;
};

} // namespace KeLibs
