#pragma once

#include <cstddef>
#include <string>
#include <vector>
#include <Magick++.h>

// The rules of one policy.xml, read the way the image library reads them.
//
// The library takes every policy element of every policy.xml on its way in order, and for a
// name the last rule of the domain whose pattern matches it decides. These rules tell what one
// file alone decides; the library's own answer for all files together comes from the library.
class PolicyRules
{
public:
    // Reads the text of a policy.xml. False, with no rules kept, when it is no well-formed
    // policy map of policy elements only, or when a rule's domain or rights cannot be read.
    bool Parse(const char* data, size_t size);

    // What these rules alone decide for the name: the last matching rule of the domain; a
    // name that no rule matches is allowed, as the library allows it.
    bool Authorize(MagickCore::PolicyDomain domain, MagickCore::PolicyRights rights, const std::string& name) const;

    // Whether the text of a policy.xml may hold a rule that gives a right and that the library's
    // list of rules does not show: a stealthy one, or one in a file that it includes. Read
    // loosely, as the library reads it, commented rules included: it errs on the side of yes.
    static bool MayHideAllowingRule(const char* data, size_t size);

private:
    struct Rule
    {
        MagickCore::PolicyDomain domain;
        unsigned rights;
        std::string pattern;
    };

    std::vector<Rule> rules;
};
