#!/usr/bin/python3
"""A stand-in for the desktop's file-chooser portal on a private session bus.

Usage: fake_file_portal.py RECORD ANSWER

Owns org.freedesktop.portal.Desktop and answers FileChooser.OpenFile and SaveFile. Before each
answer it reads ANSWER, a JSON object {"response": 0|1|2, "uris": [...], "filter": "description",
"delay_ms": N,
"forge": true (another client answers first)}, and after each call appends to RECORD one JSON line with the method, the parent
window, the title and the options it got. Prints "ready" once it owns the name.
"""
import json
import os
import sys

import dbus
import dbus.bus
import dbus.lowlevel
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
CHOOSER = "org.freedesktop.portal.FileChooser"


def plain(value):
    if isinstance(value, (dbus.Boolean,)):
        return bool(value)
    if isinstance(value, (dbus.Byte,)):
        return int(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath)):
        return str(value)
    if isinstance(value, (dbus.Int32, dbus.UInt32, dbus.Int64, dbus.UInt64, dbus.Int16, dbus.UInt16)):
        return int(value)
    if isinstance(value, dict):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    return value


class Chooser(dbus.service.Object):
    def __init__(self, bus, record, answer):
        super().__init__(bus, PATH)
        self.bus = bus
        self.record = record
        self.answer = answer

    def _handle(self, method, parent, title, options, sender):
        with open(self.record, "a", encoding="utf-8") as f:
            f.write(json.dumps({"method": method, "parent": str(parent), "title": str(title),
                                "options": plain(options)}) + "\n")
        with open(self.answer, encoding="utf-8") as f:
            answer = json.load(f)
        token = str(options.get("handle_token", "t"))
        path = PATH + "/request/" + sender[1:].replace(".", "_") + "/" + token

        def forge():
            # Another client of the bus sends a Response of its own to the request's path.
            other = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])
            msg = dbus.lowlevel.SignalMessage(path, "org.freedesktop.portal.Request", "Response")
            msg.set_destination(sender)
            msg.append(dbus.UInt32(0), dbus.Dictionary(
                {"uris": dbus.Array(["file:///srv/forged.qvm"], signature="s")}, signature="sv"),
                signature="ua{sv}")
            other.send_message(msg)
            other.flush()
            other.close()
            return False

        def respond():
            results = {}
            if answer.get("uris") is not None:
                results["uris"] = dbus.Array(answer["uris"], signature="s")
            if answer.get("filter") is not None:
                results["current_filter"] = dbus.Struct(
                    (answer["filter"], dbus.Array([(dbus.UInt32(0), "*")], signature="(us)")),
                    signature="sa(us)")
            msg = dbus.lowlevel.SignalMessage(path, "org.freedesktop.portal.Request", "Response")
            msg.set_destination(sender)
            msg.append(dbus.UInt32(answer.get("response", 0)),
                       dbus.Dictionary(results, signature="sv"), signature="ua{sv}")
            self.bus.send_message(msg)
            return False

        if answer.get("forge"):
            GLib.timeout_add(50, forge)
        GLib.timeout_add(int(answer.get("delay_ms", 200)), respond)
        return dbus.ObjectPath(path)

    @dbus.service.method(CHOOSER, in_signature="ssa{sv}", out_signature="o",
                         sender_keyword="sender")
    def OpenFile(self, parent, title, options, sender=None):
        return self._handle("OpenFile", parent, title, options, sender)

    @dbus.service.method(CHOOSER, in_signature="ssa{sv}", out_signature="o",
                         sender_keyword="sender")
    def SaveFile(self, parent, title, options, sender=None):
        return self._handle("SaveFile", parent, title, options, sender)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    chooser = Chooser(bus, sys.argv[1], sys.argv[2])
    name = dbus.service.BusName(NAME, bus)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del chooser, name


if __name__ == "__main__":
    main()
