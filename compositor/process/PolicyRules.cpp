/*
 * Turns the text of one policy file into a list of rules and answers questions from that list.
 * Parse lets expat walk the document: the start handler gathers the attributes of each policy
 * element in a Reading, and only when the whole text has passed are they turned into rules.
 * Authorize then runs through these rules in file order, so the order of the elements is part of
 * their meaning. MayHideAllowingRule stands apart: it uses neither expat nor the stored rules but
 * scans the raw text itself, sharing only the parsing of rights with Parse.
 */
#include "process/PolicyRules.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <expat.h>
#include <strings.h>

namespace
{

using MagickCore::PolicyDomain;

// What the handler gathers during one XML_Parse call, reached through expat's user data pointer.
// Once sound is false it stays so, and Parse then refuses the whole text.
struct Reading
{
    std::vector<std::string> attributes;  // name, value, name, value, ...
    bool sound = true;
    std::vector<std::vector<std::string>> policies;
};

void StartElement(void* data, const XML_Char* name, const XML_Char** attributes)
{
    Reading& reading = *static_cast<Reading*>(data);
    // Any other element, such as one that includes another file, holds rules that are not read here.
    if (std::strcmp(name, "policy") != 0)
    {
        if (std::strcmp(name, "policymap") != 0)
            reading.sound = false;
        return;
    }
    // Expat's strings last only for the duration of the callback, so they are copied. The array
    // alternates names and values and ends with a null name, hence the step of two.
    std::vector<std::string> pairs;
    for (const XML_Char** a = attributes; *a; a += 2)
    {
        pairs.push_back(a[0]);
        pairs.push_back(a[1]);
    }
    reading.policies.push_back(pairs);
}

// A policy is complete with its start tag, as its rule lies in the attributes alone.
void EndElement(void*, const XML_Char*)
{
}

bool IsWordSeparator(char c)
{
    return c == '|' || c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The rights as the library spells them: words such as "read|write"; false for an unknown word.
bool ParseRights(const std::string& text, unsigned& rights)
{
    rights = MagickCore::NoPolicyRights;
    size_t at = 0;
    // For "read|write" the first word spans 0 to 4, the next pass skips the separator at 4, and
    // the second word spans 5 to 10. Empty text gives no rights and still succeeds.
    while (at < text.size())
    {
        if (IsWordSeparator(text[at]))
        {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < text.size() && !IsWordSeparator(text[end]))
            ++end;
        const std::string word = text.substr(at, end - at);
        at = end;
        // These words add no bits and take none away: "none|read" gives read.
        if (strcasecmp(word.c_str(), "none") == 0 || strcasecmp(word.c_str(), "undefined") == 0)
            continue;
        else if (strcasecmp(word.c_str(), "read") == 0)
            rights |= MagickCore::ReadPolicyRights;
        else if (strcasecmp(word.c_str(), "write") == 0)
            rights |= MagickCore::WritePolicyRights;
        else if (strcasecmp(word.c_str(), "execute") == 0)
            rights |= MagickCore::ExecutePolicyRights;
        else if (strcasecmp(word.c_str(), "all") == 0)
            rights |= MagickCore::AllPolicyRights;
        else
            return false;
    }
    return true;
}

bool ParseDomain(const std::string& text, PolicyDomain& domain)
{
    static const struct
    {
        const char* name;
        PolicyDomain domain;
    } domains[] = {{"cache", MagickCore::CachePolicyDomain},       {"coder", MagickCore::CoderPolicyDomain},
                   {"delegate", MagickCore::DelegatePolicyDomain}, {"filter", MagickCore::FilterPolicyDomain},
                   {"module", MagickCore::ModulePolicyDomain},     {"path", MagickCore::PathPolicyDomain},
                   {"resource", MagickCore::ResourcePolicyDomain}, {"system", MagickCore::SystemPolicyDomain},
                   {"undefined", MagickCore::UndefinedPolicyDomain}};
    for (const auto& known : domains)
    {
        if (strcasecmp(text.c_str(), known.name) == 0)
        {
            domain = known.domain;
            return true;
        }
    }
    return false;
}

// Anything else counts as true, empty text included.
bool IsFalse(const std::string& text)
{
    for (const char* word : {"false", "off", "no", "0"})
    {
        if (strcasecmp(text.c_str(), word) == 0)
            return true;
    }
    return false;
}

// Frees the parser on every way out of Parse, the early returns included.
struct ParserHolder
{
    XML_Parser parser;
    ~ParserHolder()
    {
        if (parser)
            XML_ParserFree(parser);
    }
};

} // namespace

bool PolicyRules::Parse(const char* data, size_t size)
{
    rules.clear();
    ParserHolder holder{XML_ParserCreate(nullptr)};
    // XML_Parse takes the length as an int, so a larger size would not survive the cast below.
    if (!holder.parser || size > static_cast<size_t>(INT32_MAX))
        return false;
    Reading reading;
    XML_SetUserData(holder.parser, &reading);
    XML_SetElementHandler(holder.parser, StartElement, EndElement);
    if (XML_Parse(holder.parser, data, static_cast<int>(size), XML_TRUE) != XML_STATUS_OK || !reading.sound)
        return false;

    // Rules are built aside and swapped in at the end, so a bad domain or rights value halfway
    // through leaves the list empty, not half filled.
    std::vector<Rule> read;
    for (const std::vector<std::string>& pairs : reading.policies)
    {
        // An element without a rights attribute therefore denies, and one without a domain matches
        // only questions about the undefined domain.
        Rule rule{MagickCore::UndefinedPolicyDomain, MagickCore::NoPolicyRights, std::string()};
        for (size_t i = 0; i + 1 < pairs.size(); i += 2)
        {
            const char* key = pairs[i].c_str();
            const std::string& value = pairs[i + 1];
            if (strcasecmp(key, "domain") == 0 && !ParseDomain(value, rule.domain))
                return false;
            if (strcasecmp(key, "rights") == 0 && !ParseRights(value, rule.rights))
                return false;
            if (strcasecmp(key, "pattern") == 0)
                rule.pattern = value;
        }
        read.push_back(rule);
    }
    rules.swap(read);
    return true;
}

bool PolicyRules::Authorize(PolicyDomain domain, MagickCore::PolicyRights rights, const std::string& name) const
{
    bool authorized = true;
    for (const Rule& rule : rules)
    {
        // A rule without a pattern matches no name.
        if (rule.domain != domain || rule.pattern.empty() ||
            MagickCore::GlobExpression(name.c_str(), rule.pattern.c_str(), MagickCore::MagickFalse) ==
                MagickCore::MagickFalse)
            continue;
        // Assigned, not combined, so a later match overrides an earlier one: after "*" with none
        // and then "PNG" with read|write, PNG may be read while SVG stays denied. All the
        // requested bits must be present: a rule with read alone denies a request for read and
        // write together.
        authorized = (rule.rights & rights) == static_cast<unsigned>(rights);
    }
    return authorized;
}

bool PolicyRules::MayHideAllowingRule(const char* data, size_t size)
{
    std::string text(data, size);
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (text.find("<include") != std::string::npos)
        return true;
    const std::string open = "<policy";
    for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1))
    {
        size_t i = at + open.size();
        // Skips longer element names that begin the same way, such as policymap, where an "m"
        // follows.
        if (i < size && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_' || text[i] == '-'))
            continue;
        // The attributes up to the end of the element, values quoted or bare.
        bool stealth = false;
        bool allows = false;
        while (i < size && text[i] != '>')
        {
            if (std::isspace(static_cast<unsigned char>(text[i])) || text[i] == '/')
            {
                ++i;
                continue;
            }
            const size_t nameStart = i;
            while (i < size && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != '=' && text[i] != '>' &&
                   text[i] != '/')
                ++i;
            const std::string name = text.substr(nameStart, i - nameStart);
            while (i < size && std::isspace(static_cast<unsigned char>(text[i])))
                ++i;
            std::string value;
            if (i < size && text[i] == '=')
            {
                ++i;
                while (i < size && std::isspace(static_cast<unsigned char>(text[i])))
                    ++i;
                // A quoted value may contain '>' without ending the element. If the closing quote
                // is absent, the value takes the rest of the text and the scan ends there.
                if (i < size && (text[i] == '"' || text[i] == '\''))
                {
                    const char quote = text[i++];
                    const size_t end = text.find(quote, i);
                    value = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
                    i = end == std::string::npos ? size : end + 1;
                }
                else
                {
                    const size_t valueStart = i;
                    // A slash does not end a bare value: rights=none/> yields "none/", which
                    // ParseRights rejects and which thus counts as allowing.
                    while (i < size && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != '>')
                        ++i;
                    value = text.substr(valueStart, i - valueStart);
                }
            }
            else if (name.empty())
                ++i;
            // ParseRights fills this before the comparison below reads it. Rights that cannot be
            // parsed count as allowing, a stealth attribute without a value counts as set, and a
            // repeated attribute cannot take back a yes.
            unsigned rights = MagickCore::NoPolicyRights;
            if (name == "stealth")
                stealth = stealth || !IsFalse(value);
            else if (name == "rights")
                allows = allows || !ParseRights(value, rights) || rights != MagickCore::NoPolicyRights;
        }
        // Both must hold in the same element: a stealthy rule with rights "none" hides nothing
        // that allows, so the search goes on.
        if (stealth && allows)
            return true;
    }
    return false;
}
