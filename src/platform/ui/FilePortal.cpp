/*
 * Lets the desktop draw a file dialog by talking D-Bus to its portal. askFilePortal opens a
 * private session-bus connection, subscribes to the Response signal, sends OpenFile or SaveFile
 * with its options, then alternates between reading the bus and calling `pump` until the matching
 * signal arrives. readResponse turns that signal into local paths and a filter index. Until the
 * portal has replied to the call, a failure leaves the outcome `unavailable`, so the caller can
 * run a dialog of its own; after that, an ending without files counts as `cancelled`. No state is
 * kept between calls: each one opens its own connection and closes it on return.
 */
#include "platform/ui/FilePortal.h"

#include "platform/base/Hex.h"

#include <dbus/dbus.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <sys/stat.h>

namespace qv::plat::ui {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kChooser = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequest = "org.freedesktop.portal.Request";

// A private connection must be closed before its last reference is dropped; libdbus does not close
// it on unref.
struct ConnectionCloser {
    void operator()(DBusConnection* c) const {
        dbus_connection_close(c);
        dbus_connection_unref(c);
    }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionCloser>;

struct MessageUnref {
    void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

// Owns a DBusError for one scope. The error must be initialised before libdbus sees it and holds
// an allocated message once set, so a copy would free that message twice.
struct Error {
    DBusError e;
    Error() { dbus_error_init(&e); }
    ~Error() { dbus_error_free(&e); }
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
};

// The environment's address wins; without one, the socket in the runtime directory is tried. Empty
// means no bus, and connectSession then gives up instead of letting libdbus start one.
std::string sessionAddress() {
    if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a)
        return a;
    if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir) {
        const std::string path = std::string(dir) + "/bus";
        struct stat st {};
        // The path must exist and be a socket; a plain file or a stale directory named "bus" gives
        // no address.
        if (::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
            return "unix:path=" + path;
    }
    return {};
}

// A connection of our own to the session bus; never one that starts a bus (no autolaunch) or
// ends the process when the bus goes away.
Connection connectSession() {
    const std::string address = sessionAddress();
    if (address.empty())
        return nullptr;
    Error err;
    Connection c(dbus_connection_open_private(address.c_str(), &err.e));
    if (!c)
        return nullptr;
    dbus_connection_set_exit_on_disconnect(c.get(), FALSE);
    // Registering gives the connection its unique name, which predictedRequestPath needs. On
    // failure the smart pointer closes the half-opened connection.
    if (!dbus_bus_register(c.get(), &err.e))
        return nullptr;
    return c;
}

// A failed query also answers 0, so an error on the bus reads as no portal. `err` just collects
// the message and frees it.
bool hasPortal(DBusConnection* c) {
    Error err;
    return dbus_bus_name_has_owner(c, kPortalName, &err.e) != 0;
}

// ---- writing the options

void appendString(DBusMessageIter* it, const std::string& s) {
    // libdbus takes the address of the value, and for a string the value is the pointer itself,
    // hence the named variable.
    const char* p = s.c_str();
    dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &p);
}

// Writes one {sv} entry: the key, then a variant whose content `fill` appends. `signature` must
// describe exactly the one value `fill` writes. Containers close in the reverse order of opening,
// innermost first, and the parent iterator must not be used while a child is open.
template <typename Fill>
void appendOption(DBusMessageIter* dict, const char* key, const char* signature, Fill fill) {
    DBusMessageIter entry;
    DBusMessageIter variant;
    dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
    fill(&variant);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(dict, &entry);
}

void appendBool(DBusMessageIter* dict, const char* key, bool value) {
    appendOption(dict, key, "b", [&](DBusMessageIter* v) {
        // D-Bus booleans are read as 32-bit values, so the address of a one-byte C++ bool will not
        // do here.
        const dbus_bool_t b = value ? TRUE : FALSE;
        dbus_message_iter_append_basic(v, DBUS_TYPE_BOOLEAN, &b);
    });
}

// A filter as the portal takes it: (description, [(0, glob)...]); a filter without extensions
// lists every file.
void appendFilter(DBusMessageIter* it, const TFileFilter& f) {
    // For example, "Images" with png and jpg becomes ("Images", [(0, "*.png"), (0, "*.jpg")]). A
    // struct is opened without a signature, while an array has to name its element type, so that
    // even an empty one has a type.
    DBusMessageIter st;
    DBusMessageIter list;
    dbus_message_iter_open_container(it, DBUS_TYPE_STRUCT, nullptr, &st);
    appendString(&st, f.description);
    dbus_message_iter_open_container(&st, DBUS_TYPE_ARRAY, "(us)", &list);
    std::vector<std::string> globs;
    for (const std::string& e : f.extensions)
        globs.push_back("*." + e);
    if (globs.empty())
        globs.emplace_back("*");
    for (const std::string& g : globs) {
        DBusMessageIter pair;
        dbus_message_iter_open_container(&list, DBUS_TYPE_STRUCT, nullptr, &pair);
        const dbus_uint32_t kind = 0; // a glob pattern
        dbus_message_iter_append_basic(&pair, DBUS_TYPE_UINT32, &kind);
        appendString(&pair, g);
        dbus_message_iter_close_container(&list, &pair);
    }
    dbus_message_iter_close_container(&st, &list);
    dbus_message_iter_close_container(it, &st);
}

// The path goes as bytes rather than as a D-Bus string, because a string must be valid UTF-8 and a
// file name on Linux need not be. "/tmp" is sent as five bytes, the final NUL included.
void appendBytes(DBusMessageIter* dict, const char* key, const std::string& text) {
    appendOption(dict, key, "ay", [&](DBusMessageIter* v) {
        DBusMessageIter arr;
        dbus_message_iter_open_container(v, DBUS_TYPE_ARRAY, "y", &arr);
        const std::string bytes = text + '\0'; // the portal takes a NUL-terminated path
        const char* p = bytes.data();
        dbus_message_iter_append_fixed_array(&arr, DBUS_TYPE_BYTE, &p,
                                             static_cast<int>(bytes.size()));
        dbus_message_iter_close_container(v, &arr);
    });
}

// The token becomes the last element of an object path, where letters, digits and underscores are
// allowed. The random number, below 1000000000, keeps requests apart.
std::string tokenName() {
    std::random_device rd;
    return "quorvane" + std::to_string(rd() % 1000000000u);
}

// The request object's path the portal uses for our unique name and token.
std::string predictedRequestPath(DBusConnection* c, const std::string& token) {
    // For the unique name ":1.42" and token T the result is
    // "/org/freedesktop/portal/desktop/request/1_42/T": the leading colon goes and dots become
    // underscores, since neither may stand in an object path.
    std::string sender = dbus_bus_get_unique_name(c);
    if (!sender.empty() && sender.front() == ':')
        sender.erase(0, 1);
    for (char& ch : sender)
        if (ch == '.')
            ch = '_';
    return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

// ---- reading the answer

// The description of a filter struct (sa(us)).
std::string filterDescription(DBusMessageIter* st) {
    // A value of another shape gives an empty string instead of being read with the wrong type;
    // the iterator's type is checked before each read.
    if (dbus_message_iter_get_arg_type(st) != DBUS_TYPE_STRUCT)
        return {};
    DBusMessageIter in;
    dbus_message_iter_recurse(st, &in);
    if (dbus_message_iter_get_arg_type(&in) != DBUS_TYPE_STRING)
        return {};
    const char* s = nullptr;
    dbus_message_iter_get_basic(&in, &s);
    return s ? s : "";
}

void readResponse(DBusMessage* signal, const FilePortalRequest& request, FilePortalAnswer& out) {
    DBusMessageIter it;
    // Set first, so that every early return below reports a cancelled dialog. `chosen` replaces it
    // at the end, once a local file was found.
    out.outcome = FilePortalOutcome::cancelled;
    if (!dbus_message_iter_init(signal, &it) ||
        dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_UINT32)
        return;
    dbus_uint32_t code = 2;
    dbus_message_iter_get_basic(&it, &code);
    // Code 0 means the user completed the dialog; any other code ends here. The results dictionary
    // is the second argument.
    if (code != 0 || !dbus_message_iter_next(&it) ||
        dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY)
        return;
    DBusMessageIter dict;
    dbus_message_iter_recurse(&it, &dict);
    std::vector<std::string> files;
    // Past the last entry the type is DBUS_TYPE_INVALID, which ends the loop; the same holds for
    // the URI loop inside. Keys other than the two handled are passed over.
    for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&dict)) {
        DBusMessageIter entry;
        dbus_message_iter_recurse(&dict, &entry);
        if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING)
            continue;
        const char* key = nullptr;
        dbus_message_iter_get_basic(&entry, &key);
        const std::string name = key ? key : "";
        if (!dbus_message_iter_next(&entry) ||
            dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_VARIANT)
            continue;
        DBusMessageIter value;
        dbus_message_iter_recurse(&entry, &value);
        if (name == "uris" && dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_ARRAY) {
            DBusMessageIter uris;
            dbus_message_iter_recurse(&value, &uris);
            for (; dbus_message_iter_get_arg_type(&uris) == DBUS_TYPE_STRING;
                 dbus_message_iter_next(&uris)) {
                const char* u = nullptr;
                dbus_message_iter_get_basic(&uris, &u);
                const std::string path = pathFromFileUri(u ? u : "");
                if (!path.empty())
                    files.push_back(path);
            }
        } else if (name == "current_filter") {
            const std::string d = filterDescription(&value);
            // The filter comes back as a description, so the first request filter with the same
            // text wins; two filters sharing a description both report the earlier one. The index
            // is 1-based: a match at i = 1 gives 2.
            for (std::size_t i = 0; i < request.filters.size(); ++i)
                if (request.filters[i].description == d) {
                    out.filterIndex = static_cast<int32_t>(i + 1);
                    break;
                }
        }
    }
    // A choice with no local file in it (a remote location) is none we can open.
    if (!files.empty()) {
        out.files = std::move(files);
        out.outcome = FilePortalOutcome::chosen;
    }
}

// Callers take a negative result to mean that the character is not a hex digit.
int hexValue(char c) {
    return hexDigitValue(c);
}

} // namespace

std::string pathFromFileUri(const std::string& uri) {
    constexpr std::string_view scheme = "file://";
    if (uri.size() < scheme.size() || uri.compare(0, scheme.size(), scheme) != 0)
        return {};
    std::string rest = uri.substr(scheme.size());
    // Removing the prefix needs no check of what follows: "localhostel/x" becomes "el/x", which
    // fails the test for a leading slash.
    if (rest.compare(0, 9, "localhost") == 0)
        rest.erase(0, 9);
    if (rest.empty() || rest.front() != '/')
        return {}; // another host's file
    std::string out;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // Both digits must lie inside the string, so a cut-off "%2" at the end, or "%zz", is
        // copied literally. "%20" gives 2 * 16 + 0 = 32, a space, and the loop then skips the two
        // digits.
        if (rest[i] == '%' && i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 &&
            hexValue(rest[i + 2]) >= 0) {
            const int v = hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2]);
            if (v == 0)
                return {}; // no path holds a NUL
            out.push_back(static_cast<char>(v));
            i += 2;
        } else {
            out.push_back(rest[i]);
        }
    }
    return out;
}

// Makes a fresh connection for each question and closes it on return, so the answer holds for this
// moment; askFilePortal checks again for itself.
bool filePortalPresent() {
    const Connection c = connectSession();
    return c && hasPortal(c.get());
}

FilePortalAnswer askFilePortal(const FilePortalRequest& request,
                               const std::function<bool()>& pump) {
    // Starts out as `unavailable`, which is what each early return before the dialog is up hands
    // back.
    FilePortalAnswer answer;
    const Connection c = connectSession();
    if (!c || !hasPortal(c.get()))
        return answer;
    const std::string token = tokenName();
    // The best guess until the portal's reply names the request object, which then takes its
    // place.
    std::string requestPath = predictedRequestPath(c.get(), token);
    {
        // Subscribed before the call: the answer may come before the call's reply.
        Error err;
        // Passing an error makes the call wait for the bus to confirm, so the subscription stands
        // before the dialog is requested. The rule names no path; the loop below compares it.
        dbus_bus_add_match(c.get(),
                           "type='signal',interface='org.freedesktop.portal.Request',"
                           "member='Response'",
                           &err.e);
        if (dbus_error_is_set(&err.e))
            return answer;
    }
    // Folders have no method of their own: they go through OpenFile with the "directory" option
    // set.
    const bool save = request.kind == TFileDialogKind::fdSave;
    Message call(dbus_message_new_method_call(kPortalName, kPortalPath, kChooser,
                                              save ? "SaveFile" : "OpenFile"));
    if (!call)
        return answer;
    DBusMessageIter args;
    DBusMessageIter dict;
    dbus_message_iter_init_append(call.get(), &args);
    // The order is fixed by the method's signature: parent window, title, then the options
    // dictionary.
    appendString(&args, request.parent);
    appendString(&args, request.title);
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
    appendOption(&dict, "handle_token", "s", [&](DBusMessageIter* v) { appendString(v, token); });
    appendBool(&dict, "modal", true);
    if (request.kind == TFileDialogKind::fdFolder) {
        appendBool(&dict, "directory", true);
    } else {
        if (!save)
            appendBool(&dict, "multiple", request.multiple);
        if (!request.filters.empty()) {
            appendOption(&dict, "filters", "a(sa(us))", [&](DBusMessageIter* v) {
                DBusMessageIter arr;
                dbus_message_iter_open_container(v, DBUS_TYPE_ARRAY, "(sa(us))", &arr);
                for (const TFileFilter& f : request.filters)
                    appendFilter(&arr, f);
                dbus_message_iter_close_container(v, &arr);
            });
            // With three filters, indexes 1 to 3 propose a filter, while 0 or 4 propose none. The
            // filter is written out in full, just as in the list above.
            if (request.filterIndex >= 1 &&
                static_cast<std::size_t>(request.filterIndex) <= request.filters.size())
                appendOption(&dict, "current_filter", "(sa(us))", [&](DBusMessageIter* v) {
                    appendFilter(
                        v, request.filters[static_cast<std::size_t>(request.filterIndex - 1)]);
                });
        }
    }
    if (save && !request.currentName.empty())
        appendOption(&dict, "current_name", "s",
                     [&](DBusMessageIter* v) { appendString(v, request.currentName); });
    if (!request.currentFolder.empty())
        appendBytes(&dict, "current_folder", request.currentFolder);
    dbus_message_iter_close_container(&args, &dict);

    Error err;
    // The reply carries the request's handle, not the user's choice, so this wait is for the
    // portal to take the call: at most 10000 ms, during which `pump` does not run.
    const Message reply(
        dbus_connection_send_with_reply_and_block(c.get(), call.get(), 10000, &err.e));
    if (!reply)
        return answer;
    // Only the portal's own answer counts, not a signal another client of the bus sends.
    const std::string portalSender =
        dbus_message_get_sender(reply.get()) ? dbus_message_get_sender(reply.get()) : "";
    {
        DBusMessageIter r;
        const char* handle = nullptr;
        if (dbus_message_iter_init(reply.get(), &r) &&
            dbus_message_iter_get_arg_type(&r) == DBUS_TYPE_OBJECT_PATH) {
            // The handle belongs to the message, so it is copied into requestPath while `reply` is
            // alive.
            dbus_message_iter_get_basic(&r, &handle);
            if (handle && *handle)
                requestPath = handle;
        }
    }
    // The dialog is up: the program's loop runs until the portal answers or the bus goes away.
    for (;;) {
        // A timeout of 0 does not block, so `pump` sets the pace of the loop. False means the
        // connection is gone and no answer can come any more.
        if (!dbus_connection_read_write(c.get(), 0)) {
            answer.outcome = FilePortalOutcome::cancelled;
            return answer;
        }
        // Empties the whole queue before pumping again. A Response that arrived ahead of the
        // call's reply is still queued here, which is why the early subscription pays off.
        while (DBusMessage* raw = dbus_connection_pop_message(c.get())) {
            const Message m(raw);
            // Either may be null, so both are tested before comparing. Signals carry the sender's
            // unique name, hence the comparison with the name taken from the reply rather than
            // with kPortalName.
            const char* path = dbus_message_get_path(m.get());
            const char* sender = dbus_message_get_sender(m.get());
            if (dbus_message_is_signal(m.get(), kRequest, "Response") && path &&
                requestPath == path && sender && portalSender == sender) {
                readResponse(m.get(), request, answer);
                return answer;
            }
        }
        if (!pump()) {
            // The program is ending: the dialog goes away unanswered.
            Message close(
                dbus_message_new_method_call(kPortalName, requestPath.c_str(), kRequest, "Close"));
            if (close) {
                // Nobody will wait for an answer. The flush matters: `c` is closed on return, and
                // a message still queued would be lost.
                dbus_message_set_no_reply(close.get(), TRUE);
                dbus_connection_send(c.get(), close.get(), nullptr);
                dbus_connection_flush(c.get());
            }
            answer.outcome = FilePortalOutcome::cancelled;
            return answer;
        }
    }
}

} // namespace qv::plat::ui
