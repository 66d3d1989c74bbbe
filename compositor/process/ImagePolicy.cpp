#include "process/ImagePolicy.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <Magick++.h>

#include "misc/FileNameBytes.h"

namespace ImagePolicy
{

namespace
{

using MagickCore::PolicyDomain;
using MagickCore::PolicyRights;

// A name that no rule lists: only a rule that denies everything keeps it out.
const char* const UnlistedName = "MOSR-UNLISTED";

// Formats that run scripts, draw commands, render text, fetch pages or make an image out
// of a name; the system's policy lets the library read and write most of them.
const char* const DeniedCoders[] = {"MSL",  "MVG", "SVG", "TEXT", "LABEL", "CAPTION", "INLINE", "EPHEMERAL",
                                    "HTML", "VID", "X",   "XC",   "URL",   UnlistedName};

bool Authorized(PolicyDomain domain, PolicyRights rights, const char* name)
{
    return MagickCore::IsRightsAuthorized(domain, rights, name) != MagickCore::MagickFalse;
}

bool PolicyIsOurs()
{
    for (const char* coder : DeniedCoders)
    {
        if (Authorized(MagickCore::CoderPolicyDomain, MagickCore::ReadPolicyRights, coder) ||
            Authorized(MagickCore::CoderPolicyDomain, MagickCore::WritePolicyRights, coder))
            return false;
    }
    // A policy cut short after its first rule denies every format: it is no more ours.
    if (!Authorized(MagickCore::CoderPolicyDomain, MagickCore::ReadPolicyRights, "PNG") ||
        !Authorized(MagickCore::CoderPolicyDomain, MagickCore::WritePolicyRights, "PNG"))
        return false;
    return !Authorized(MagickCore::DelegatePolicyDomain, MagickCore::ExecutePolicyRights, UnlistedName) &&
           !Authorized(MagickCore::PathPolicyDomain, MagickCore::ReadPolicyRights, "@mosr-unlisted");
}

} // namespace

bool IsInForce(const std::string& folder, wxString& refusal)
{
    if (PolicyIsOurs())
        return true;

    // The library's answer is the verdict; the files only tell which words explain it.
    const std::string file = folder + "/policy.xml";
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
