#include "misc/Object.h"

bool Object::SetError(const wxString& format, const wxString& argument)
{
    wxString message = format;
    // Only the first "%s" takes the argument; "%%" stands for one percent sign.
    wxString result;
    bool inserted = false;
    for (size_t i = 0; i < message.length(); ++i)
    {
        wxUniChar c = message[i];
        if (c == '%' && i + 1 < message.length())
        {
            wxUniChar next = message[i + 1];
            if (next == '%')
            {
                result += '%';
                ++i;
                continue;
            }
            if (next == 's' && !inserted)
            {
                result += argument;
                inserted = true;
                ++i;
                continue;
            }
        }
        result += c;
    }
    lastError = result;
    return false;
}
