#include "libs/CsvReader.h"

namespace KeLibs {

bool CsvReader::next(std::vector<QByteArray>& fields)
{
    fields.clear();
    const qsizetype size = text_.size();
    if (at_ >= size)
        return false;
    QByteArray field;
    bool quoted = false;
    while (at_ < size) {
        const char c = text_[at_++];
        if (quoted) {
            if (c != '"') {
                field += c;
                continue;
            }
            if (at_ < size && text_[at_] == '"') {
                field += '"';
                ++at_;
                continue;
            }
            quoted = false;
            continue;
        }
        if (c == '"') {
            quoted = true;
            continue;
        }
        if (c == ',') {
            fields.push_back(std::move(field));
            field.clear();
            continue;
        }
        if (c == '\n') {
            fields.push_back(std::move(field));
            return true;
        }
        if (c == '\r' && at_ < size && text_[at_] == '\n') {
            ++at_;
            fields.push_back(std::move(field));
            return true;
        }
        field += c;
    }
    fields.push_back(std::move(field));
    return true;
}

} // namespace KeLibs
