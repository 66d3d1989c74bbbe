#include "core/ProjectXmlLoader.h"

#include <algorithm>
#include <cerrno>
#include <expat.h>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/strconv.h>

#include "misc/FileNameBytes.h"

namespace Core
{

namespace
{

using Result = ProjectXmlLoader::Result;

// The state of one parse: where the next node goes and the text that is still growing.
struct Context
{
    XML_Parser parser = nullptr;
    wxXmlNode* node = nullptr;      // the element being filled, or the document node
    wxXmlNode* lastChild = nullptr; // the last child of node
    wxXmlNode* lastText = nullptr;  // the text or CDATA node that further characters extend
    std::string text;               // the content of lastText, stored into it when it is complete
    int depth = 0;
    bool stopped = false;
    bool tooDeep = false;
    bool tooManyAttributes = false;
    bool hasDoctype = false;
    bool outOfMemory = false;
};

int LineNumber(const Context& ctx)
{
    return static_cast<int>(XML_GetCurrentLineNumber(ctx.parser));
}

// Ends the parse from inside a handler; expat may still call a handler or two.
void Stop(Context& ctx)
{
    ctx.stopped = true;
    XML_StopParser(ctx.parser, XML_FALSE);
}

// Gives the growing text node its content. Pieces are collected first and converted
// once: appending each piece to the node's content would copy it again and again.
void FinishText(Context& ctx)
{
    if (ctx.lastText)
    {
        ctx.lastText->SetContent(wxString::FromUTF8(ctx.text.data(), ctx.text.size()));
        ctx.text.clear();
        ctx.lastText = nullptr;
    }
}

void Append(Context& ctx, wxXmlNode* child)
{
    ctx.node->InsertChildAfter(child, ctx.lastChild);
    ctx.lastChild = child;
}

// The XML library's loader drops a text whose first piece holds nothing but these.
bool IsWhiteOnly(const char* s, int len)
{
    for (int i = 0; i < len; ++i)
    {
        if (s[i] != ' ' && s[i] != '\t' && s[i] != '\n' && s[i] != '\r')
            return false;
    }
    return true;
}

// Runs a handler's work; running out of memory stops the parse, since an exception
// must not pass through the parser's C code.
template <typename Work>
void Handle(void* userData, Work work)
{
    Context& ctx = *static_cast<Context*>(userData);
    if (ctx.stopped)
        return;
    try
    {
        work(ctx);
    }
    catch (const std::bad_alloc&)
    {
        ctx.outOfMemory = true;
        Stop(ctx);
    }
}

void XMLCALL StartElement(void* userData, const XML_Char* name, const XML_Char** attributes)
{
    Handle(userData, [&](Context& ctx) {
        if (ctx.depth >= ProjectXmlLoader::MaxDepth)
        {
            ctx.tooDeep = true;
            Stop(ctx);
            return;
        }
        int count = 0;
        for (const XML_Char** a = attributes; *a; a += 2)
            ++count;
        if (count > ProjectXmlLoader::MaxAttributes)
        {
            ctx.tooManyAttributes = true;
            Stop(ctx);
            return;
        }
        FinishText(ctx);
        std::unique_ptr<wxXmlNode> element(
            new wxXmlNode(wxXML_ELEMENT_NODE, wxString::FromUTF8(name), wxEmptyString, LineNumber(ctx)));
        // The attributes keep the order in which the file gives them.
        wxXmlAttribute* last = nullptr;
        for (const XML_Char** a = attributes; *a; a += 2)
        {
            auto* attribute = new wxXmlAttribute(wxString::FromUTF8(a[0]), wxString::FromUTF8(a[1]));
            if (last)
                last->SetNext(attribute);
            else
                element->SetAttributes(attribute);
            last = attribute;
        }
        wxXmlNode* added = element.release();
        Append(ctx, added);
        ctx.node = added;
        ctx.lastChild = nullptr;
        ++ctx.depth;
    });
}

// A project declares no document type: that is where entities and attribute declarations
// come from, and the desktop program's parser takes time that grows with the square of
// their number. The parse ends before the declaration's content is read.
void XMLCALL StartDoctype(void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    Handle(userData, [](Context& ctx) {
        ctx.hasDoctype = true;
        Stop(ctx);
    });
}

void XMLCALL EndElement(void* userData, const XML_Char*)
{
    Handle(userData, [](Context& ctx) {
        FinishText(ctx);
        ctx.lastChild = ctx.node;
        ctx.node = ctx.node->GetParent();
        --ctx.depth;
    });
}

void XMLCALL Characters(void* userData, const XML_Char* s, int len)
{
    Handle(userData, [&](Context& ctx) {
        if (ctx.lastText)
        {
            ctx.text.append(s, static_cast<size_t>(len));
            return;
        }
        if (IsWhiteOnly(s, len))
            return;
        auto* textNode = new wxXmlNode(wxXML_TEXT_NODE, "text", wxEmptyString, LineNumber(ctx));
        Append(ctx, textNode);
        ctx.lastText = textNode;
        ctx.text.assign(s, static_cast<size_t>(len));
    });
}

void XMLCALL StartCdata(void* userData)
{
    Handle(userData, [](Context& ctx) {
        FinishText(ctx);
        auto* cdata = new wxXmlNode(wxXML_CDATA_SECTION_NODE, "cdata", wxEmptyString, LineNumber(ctx));
        Append(ctx, cdata);
        ctx.lastText = cdata;
    });
}

void XMLCALL EndCdata(void* userData)
{
    // Text after the section makes a node of its own.
    Handle(userData, [](Context& ctx) { FinishText(ctx); });
}

void XMLCALL Comment(void* userData, const XML_Char* data)
{
    Handle(userData, [&](Context& ctx) {
        FinishText(ctx);
        Append(ctx, new wxXmlNode(wxXML_COMMENT_NODE, "comment", wxString::FromUTF8(data), LineNumber(ctx)));
    });
}

void XMLCALL ProcessingInstruction(void* userData, const XML_Char* target, const XML_Char* data)
{
    Handle(userData, [&](Context& ctx) {
        FinishText(ctx);
        Append(ctx, new wxXmlNode(wxXML_PI_NODE, wxString::FromUTF8(target), wxString::FromUTF8(data),
                                  LineNumber(ctx)));
    });
}

// A single-byte encoding that the parser does not know itself: the characters of all
// 256 byte values, as the XML library's loader provides them. Bytes that the encoding
// does not define are invalid in the file; of an encoding unknown to the system as
// well, only the ASCII characters are read.
int XMLCALL UnknownEncoding(void*, const XML_Char* name, XML_Encoding* info)
{
    wxCSConv conv(wxString::FromUTF8(name));
    info->map[0] = 0;
    for (int byte = 1; byte < 256; ++byte)
    {
        const char bytes[2] = {static_cast<char>(byte), '\0'};
        wchar_t wide[2] = {0, 0};
        if (!conv.IsOk())
            info->map[byte] = byte < 0x80 ? byte : -1;
        else if (conv.ToWChar(wide, 2, bytes, 2) == wxCONV_FAILED)
            info->map[byte] = -1;
        else
            info->map[byte] = static_cast<int>(wide[0]);
    }
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

struct ParserHolder
{
    XML_Parser parser;
    ~ParserHolder() { XML_ParserFree(parser); }
};

} // namespace

Result ProjectXmlLoader::Parse(const char* data, size_t size, wxXmlDocument& document)
{
    document.SetDocumentNode(nullptr);
    if (size > static_cast<size_t>(MaxFileSize))
        return Result::TooLarge;

    ParserHolder holder{XML_ParserCreate(nullptr)};
    if (!holder.parser)
        throw std::bad_alloc();

    // The tree is at most MaxDepth + 1 levels deep, so freeing it recursively is safe.
    wxXmlNode* root = new wxXmlNode(wxXML_DOCUMENT_NODE, wxEmptyString);
    Context ctx;
    ctx.parser = holder.parser;
    ctx.node = root;
    XML_SetUserData(holder.parser, &ctx);
    XML_SetElementHandler(holder.parser, StartElement, EndElement);
    XML_SetStartDoctypeDeclHandler(holder.parser, StartDoctype);
    XML_SetCharacterDataHandler(holder.parser, Characters);
    XML_SetCdataSectionHandler(holder.parser, StartCdata, EndCdata);
    XML_SetCommentHandler(holder.parser, Comment);
    XML_SetProcessingInstructionHandler(holder.parser, ProcessingInstruction);
    XML_SetUnknownEncodingHandler(holder.parser, UnknownEncoding, nullptr);

    // One call for the whole text: fed in pieces, the parser would scan a long token
    // again from its start with every new piece.
    const XML_Status status = XML_Parse(holder.parser, data, static_cast<int>(size), XML_TRUE);
    const XML_Error code = XML_GetErrorCode(holder.parser);
    if (ctx.outOfMemory || (status != XML_STATUS_OK && code == XML_ERROR_NO_MEMORY))
    {
        delete root;
        throw std::bad_alloc();
    }
    if (ctx.tooDeep || ctx.tooManyAttributes || ctx.hasDoctype)
    {
        delete root;
        return ctx.tooDeep ? Result::TooDeep : ctx.tooManyAttributes ? Result::TooManyAttributes : Result::HasDoctype;
    }
    if (status != XML_STATUS_OK)
    {
        delete root;
        return Result::NotWellFormed;
    }
    try
    {
        FinishText(ctx);
    }
    catch (...)
    {
        delete root;
        throw;
    }
    document.SetDocumentNode(root);
    return Result::Loaded;
}

Result ProjectXmlLoader::Load(const wxString& file, wxXmlDocument& document, wxString& error)
{
    document.SetDocumentNode(nullptr);
    auto fail = [&error](Result result, long long size) {
        error = Message(result, size);
        return result;
    };

    // Look before opening: opening a device or a FIFO may block or have effects of its own.
    const std::string name = FileNameBytes::ToBytes(file);
    struct stat info;
    if (::stat(name.data(), &info) != 0)
        return fail(Result::CannotOpen, 0);
    if (!S_ISREG(info.st_mode))
        return fail(Result::NotRegular, 0);

    // The name may have been replaced in between: the open file decides.
    const int fd = ::open(name.data(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fail(Result::CannotOpen, 0);
    struct FdHolder
    {
        int fd;
        ~FdHolder() { ::close(fd); }
    } holder{fd};
    if (::fstat(fd, &info) != 0)
        return fail(Result::CannotOpen, 0);
    if (!S_ISREG(info.st_mode))
        return fail(Result::NotRegular, 0);
    if (info.st_size > MaxFileSize)
        return fail(Result::TooLarge, info.st_size);

    // Read it whole; a file that grows meanwhile is read up to one byte past the limit.
    std::string data(static_cast<size_t>(info.st_size), '\0');
    size_t total = 0;
    for (;;)
    {
        if (total == data.size())
        {
            if (data.size() > static_cast<size_t>(MaxFileSize))
                break;
            data.resize(std::min<size_t>(std::max<size_t>(data.size() * 2, 4096), MaxFileSize + 1));
        }
        const ssize_t n = ::read(fd, &data[total], data.size() - total);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return fail(Result::CannotOpen, 0);
        }
        if (n == 0)
            break;
        total += static_cast<size_t>(n);
    }
    if (total > static_cast<size_t>(MaxFileSize))
        return fail(Result::TooLarge, static_cast<long long>(total));
    data.resize(total);

    const Result result = Parse(data.data(), data.size(), document);
    if (result != Result::Loaded)
        return fail(result, static_cast<long long>(total));
    error.clear();
    return result;
}

wxString ProjectXmlLoader::Message(Result result, long long size)
{
    switch (result)
    {
    case Result::Loaded:
        return wxString();
    case Result::NotRegular:
        return "The project file is not a regular file";
    case Result::TooLarge:
        return wxString::Format("The project file is too large (%lld bytes, at most %lld)", size, MaxFileSize);
    case Result::TooDeep:
        return wxString::Format("The project file nests its elements more than %d levels deep", MaxDepth);
    case Result::TooManyAttributes:
        return wxString::Format("The project file has an element with more than %d attributes", MaxAttributes);
    case Result::HasDoctype:
        return "The project file contains a document type declaration";
    case Result::CannotOpen:
    case Result::NotWellFormed:
        break;
    }
    return "Unable to load the project file";
}

} // namespace Core
