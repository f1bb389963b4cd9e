#!/usr/bin/python3
# A stand-in UDisks2 for the tests: one removable drive with one mounted file system. Unmount and
# Eject are written to the log file; unmounting removes the file system's mount point and
# reports its interfaces removed, as the real service does when a card goes.
# Arguments: mount point, label, log file.
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

MOUNT, LABEL, LOG = sys.argv[1], sys.argv[2], sys.argv[3]
ROOT = "/org/freedesktop/UDisks2"
BLOCK = ROOT + "/block_devices/sdz1"
DRIVE = ROOT + "/drives/Canon_Card_0001"
mounted = [True]


def log(line):
    with open(LOG, "a") as f:
        f.write(line + "\n")


def objects():
    result = {
        dbus.ObjectPath(DRIVE): {
            "org.freedesktop.UDisks2.Drive": {
                "Vendor": "Canon", "Model": "Card", "Removable": True, "MediaRemovable": True,
                "Optical": False, "Ejectable": True, "CanPowerOff": True,
                "MediaCompatibility": dbus.Array(["flash_sd"], signature="s"),
            }
        }
    }
    if mounted[0]:
        result[dbus.ObjectPath(BLOCK)] = {
            "org.freedesktop.UDisks2.Block": {"IdLabel": LABEL, "Drive": dbus.ObjectPath(DRIVE)},
            "org.freedesktop.UDisks2.Filesystem": {
                "MountPoints": dbus.Array([dbus.ByteArray(MOUNT.encode() + b"\0")], signature="ay")
            },
        }
    return dbus.Dictionary(result, signature="oa{sa{sv}}")


class Manager(dbus.service.Object):
    @dbus.service.method("org.freedesktop.DBus.ObjectManager", out_signature="a{oa{sa{sv}}}")
    def GetManagedObjects(self):
        return objects()

    @dbus.service.signal("org.freedesktop.DBus.ObjectManager", signature="oas")
    def InterfacesRemoved(self, path, interfaces):
        pass


class Block(dbus.service.Object):
    @dbus.service.method("org.freedesktop.UDisks2.Filesystem", in_signature="a{sv}")
    def Unmount(self, options):
        log("Unmount " + BLOCK)
        mounted[0] = False
        manager.InterfacesRemoved(BLOCK, ["org.freedesktop.UDisks2.Block", "org.freedesktop.UDisks2.Filesystem"])

    @dbus.service.method("org.freedesktop.UDisks2.Filesystem", in_signature="a{sv}", out_signature="s")
    def Mount(self, options):
        log("Mount " + BLOCK)
        mounted[0] = True
        return MOUNT


class Drive(dbus.service.Object):
    @dbus.service.method("org.freedesktop.UDisks2.Drive", in_signature="a{sv}")
    def Eject(self, options):
        log("Eject " + DRIVE)

    @dbus.service.method("org.freedesktop.UDisks2.Drive", in_signature="a{sv}")
    def PowerOff(self, options):
        log("PowerOff " + DRIVE)


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SystemBus()
name = dbus.service.BusName("org.freedesktop.UDisks2", bus)
manager = Manager(bus, ROOT)
block = Block(bus, BLOCK)
drive = Drive(bus, DRIVE)
log("ready")
GLib.MainLoop().run()
