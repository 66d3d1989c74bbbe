#include "process/ImagePolicy.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <vector>
#include <Magick++.h>

#include "misc/FileNameBytes.h"
#include "process/PolicyRules.h"

namespace ImagePolicy
{

namespace
{

using MagickCore::PolicyDomain;
using MagickCore::PolicyRights;

// A name that no rule lists: only a rule that denies everything keeps it out.
const char* const UnlistedName = "MOSR-UNLISTED";
const char* const UnlistedPath = "@mosr-unlisted";

// Formats that run scripts, draw commands, render text, fetch pages or make an image out
// of a name; the system's policy lets the library read and write most of them. They are
// asked about on every run, whatever the files say.
const char* const DeniedCoders[] = {"MSL",  "MVG", "SVG", "TEXT", "LABEL", "CAPTION", "INLINE", "EPHEMERAL",
                                    "HTML", "VID", "X",   "XC",   "URL",   UnlistedName};

// Asks the library about names and notes whether it would let any through that our policy
// alone denies.
class Verdict
{
public:
    explicit Verdict(const PolicyRules& ours) : ours(ours) {}

    void Ask(PolicyDomain domain, PolicyRights rights, const std::string& name)
    {
        if (exceeded)
            return;
        // The library names a format in capitals; a rule may be written either way.
        std::string upper = name;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (const std::string& asked : {name, upper})
        {
            if (MagickCore::IsRightsAuthorized(domain, rights, asked.c_str()) != MagickCore::MagickFalse &&
                !ours.Authorize(domain, rights, asked))
            {
                exceeded = true;
                return;
            }
        }
    }

    void AskCoder(const std::string& name)
    {
        Ask(MagickCore::CoderPolicyDomain, MagickCore::ReadPolicyRights, name);
        Ask(MagickCore::CoderPolicyDomain, MagickCore::WritePolicyRights, name);
    }

    bool Exceeded() const { return exceeded; }

private:
    const PolicyRules& ours;
    bool exceeded = false;
};

// The policy files that the library reads: ours, as the library has it (false when it does not
// have it or it cannot be read), and whether another one may hold a rule that gives a right
// and that the library's list of rules does not show.
bool ReadPolicyFiles(const std::string& file, PolicyRules& ours, bool& othersMayHide)
{
    using namespace MagickCore;
    bool found = false;
    bool oursSound = true;
    othersMayHide = false;
    ExceptionInfo* exception = AcquireExceptionInfo();
    LinkedListInfo* options = GetConfigureOptions("policy.xml", exception);
    if (options)
    {
        ResetLinkedListIterator(options);
        while (const StringInfo* option = static_cast<const StringInfo*>(GetNextValueInLinkedList(options)))
        {
            const char* path = GetStringInfoPath(option);
            const char* data = reinterpret_cast<const char*>(GetStringInfoDatum(option));
            const size_t size = GetStringInfoLength(option);
            if (path && file == path)
            {
                PolicyRules rules;
                found = true;
                oursSound = oursSound && rules.Parse(data, size);
                if (oursSound)
                    ours = rules;
            }
            else if (PolicyRules::MayHideAllowingRule(data, size))
                othersMayHide = true;
        }
        DestroyConfigureOptions(options);
    }
    DestroyExceptionInfo(exception);
    return found && oursSound;
}

// Whether the library's list of the rules in force shows ours and, from every other file, no
// rule that gives a coder, a helper program or a path any right.
bool OthersListOnlyDenials(const std::string& file)
{
    using namespace MagickCore;
    char* text = nullptr;
    size_t length = 0;
    FILE* stream = open_memstream(&text, &length);
    if (!stream)
        return false;
    ExceptionInfo* exception = AcquireExceptionInfo();
    const bool listed = ListPolicyInfo(stream, exception) != MagickFalse;
    DestroyExceptionInfo(exception);
    const bool written = fclose(stream) == 0;
    const std::string listing = text ? std::string(text, length) : std::string();
    std::free(text);
    if (!listed || !written)
        return false;

    // "Path: <file>", then for each rule "  Policy: Coder" and "    rights: Read Write ".
    bool oursListed = false;
    bool othersDeny = true;
    bool awaitingRights = false;
    std::string path;
    size_t start = 0;
    while (start < listing.size())
    {
        size_t end = listing.find('\n', start);
        if (end == std::string::npos)
            end = listing.size();
        const std::string line = listing.substr(start, end - start);
        start = end + 1;
        auto after = [&line](const char* head) {
            return line.compare(0, std::strlen(head), head) == 0 ? line.substr(std::strlen(head)) : std::string("\n");
        };
        if (after("Path: ") != "\n")
        {
            path = after("Path: ");
            oursListed = oursListed || path == file;
        }
        else if (after("  Policy: ") != "\n")
        {
            const std::string domain = after("  Policy: ");
            othersDeny = othersDeny && !awaitingRights;
            const bool quiet = domain == "Resource" || domain == "System" || domain == "Cache" || domain == "Module" ||
                               domain == "Filter" || domain == "Undefined";
            awaitingRights = path != file && !quiet;
        }
        else if (awaitingRights && after("    rights: ") != "\n")
        {
            std::string rights = after("    rights: ");
            rights.erase(rights.find_last_not_of(' ') + 1);
            othersDeny = othersDeny && rights == "None";
            awaitingRights = false;
        }
    }
    return oursListed && othersDeny && !awaitingRights;
}

// Every format of the library: "*" loads every coder module first, so that the formats of
// modules that nothing has used yet are there too.
void AskEveryCoder(Verdict& verdict)
{
    using namespace MagickCore;
    ExceptionInfo* exception = AcquireExceptionInfo();
    size_t count = 0;
    const MagickInfo** coders = GetMagickInfoList("*", &count, exception);
    for (size_t i = 0; coders && i < count; ++i)
    {
        if (coders[i]->name)
            verdict.AskCoder(coders[i]->name);
    }
    if (coders)
        RelinquishMagickMemory(const_cast<MagickInfo**>(coders));
    DestroyExceptionInfo(exception);
}

// Every helper program of the library, by the names that its rules are asked with: the
// formats that a helper takes and makes, and the program that it starts.
void AskEveryHelper(Verdict& verdict)
{
    using namespace MagickCore;
    ExceptionInfo* exception = AcquireExceptionInfo();
    size_t count = 0;
    const DelegateInfo** helpers = GetDelegateInfoList("*", &count, exception);
    for (size_t i = 0; helpers && i < count; ++i)
    {
        std::vector<std::string> names;
        if (helpers[i]->decode)
            names.push_back(helpers[i]->decode);
        if (helpers[i]->encode)
            names.push_back(helpers[i]->encode);
        if (helpers[i]->commands)
        {
            // The first word of the command, without its quotes: "'gs' -sDEVICE=..." starts gs.
            const std::string command = helpers[i]->commands;
            size_t start = command.find_first_not_of(" \t");
            if (start != std::string::npos)
            {
                const char quote = command[start];
                const bool quoted = quote == '\'' || quote == '"';
                const size_t end = quoted ? command.find(quote, start + 1) : command.find_first_of(" \t", start);
                start += quoted ? 1 : 0;
                std::string program = command.substr(start, end == std::string::npos ? std::string::npos : end - start);
                names.push_back(program);
                const size_t first = program.find_first_not_of(" \t");
                if (first != std::string::npos)
                    names.push_back(program.substr(first));
                const size_t slash = program.rfind('/');
                if (slash != std::string::npos)
                    names.push_back(program.substr(slash + 1));
            }
        }
        for (const std::string& name : names)
            verdict.Ask(MagickCore::DelegatePolicyDomain, MagickCore::ExecutePolicyRights, name);
    }
    if (helpers)
        RelinquishMagickMemory(const_cast<DelegateInfo**>(helpers));
    DestroyExceptionInfo(exception);
}

bool PolicyIsOurs(const std::string& file)
{
    PolicyRules ours;
    bool othersMayHide = true;
    if (!ReadPolicyFiles(file, ours, othersMayHide))
        return false;
    // A policy cut short after its first rule denies every format: it is no more ours.
    if (!ours.Authorize(MagickCore::CoderPolicyDomain, MagickCore::ReadPolicyRights, "PNG") ||
        !ours.Authorize(MagickCore::CoderPolicyDomain, MagickCore::WritePolicyRights, "PNG"))
        return false;

    // The library's answer is the verdict: nothing that it would read, write or start may be
    // denied by our policy.
    Verdict verdict(ours);
    for (const char* coder : DeniedCoders)
        verdict.AskCoder(coder);
    verdict.Ask(MagickCore::DelegatePolicyDomain, MagickCore::ExecutePolicyRights, UnlistedName);
    verdict.Ask(MagickCore::PathPolicyDomain, MagickCore::ReadPolicyRights, UnlistedPath);
    verdict.Ask(MagickCore::PathPolicyDomain, MagickCore::WritePolicyRights, UnlistedPath);
    if (verdict.Exceeded())
        return false;
    // Where every other rule only denies, the last rule that matches a name and allows it is
    // one of ours. Otherwise every format and helper program of the library is asked, which
    // loads every coder module: a tenth of a second more.
    if (!othersMayHide && OthersListOnlyDenials(file))
        return true;
    AskEveryCoder(verdict);
    AskEveryHelper(verdict);
    return !verdict.Exceeded();
}

} // namespace

bool IsInForce(const std::string& folder, wxString& refusal)
{
    const std::string file = folder + "/policy.xml";
    if (PolicyIsOurs(file))
        return true;

    // The library's answer is the verdict; the files only tell which words explain it.
    struct stat info;
    const bool found = stat(folder.c_str(), &info) == 0;
    const int error = found ? ENOTDIR : errno;
    if (!found || !S_ISDIR(info.st_mode))
    {
        refusal = wxString::Format("The configuration folder %s is missing (%s): mosr reads and writes images "
                                   "only under the policy.xml in it",
                                   FileNameBytes::FromBytes(folder), wxString::FromUTF8(std::strerror(error)));
    }
    else if (stat(file.c_str(), &info) != 0)
        refusal = wxString::Format("The configuration folder %s holds no policy.xml (%s): mosr reads and writes "
                                   "images only under it",
                                   FileNameBytes::FromBytes(folder), wxString::FromUTF8(std::strerror(errno)));
    else
        refusal = wxString::Format("The policy %s is not in force (it cannot be read, is damaged or is overridden "
                                   "by another policy.xml): mosr reads and writes images only under it",
                                   FileNameBytes::FromBytes(file));
    return false;
}

} // namespace ImagePolicy
