#!/usr/bin/python3
# A stand-in UDisks2 for the tests: one removable drive with one mounted file system. Unmount,
# Mount and Eject are written to the log file; unmounting empties the file system's mount points
# and mounting gives it its mount point again, each reported as the property's change, as the
# real service does.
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


def mount_points():
    points = [dbus.ByteArray(MOUNT.encode() + b"\0")] if mounted[0] else []
    return dbus.Array(points, signature="ay")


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
    result[dbus.ObjectPath(BLOCK)] = {
        "org.freedesktop.UDisks2.Block": {"IdLabel": LABEL, "Drive": dbus.ObjectPath(DRIVE)},
        "org.freedesktop.UDisks2.Filesystem": {"MountPoints": mount_points()},
    }
    return dbus.Dictionary(result, signature="oa{sa{sv}}")


class Manager(dbus.service.Object):
    @dbus.service.method("org.freedesktop.DBus.ObjectManager", out_signature="a{oa{sa{sv}}}")
    def GetManagedObjects(self):
        return objects()


class Block(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.DBus.Properties", signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass

    def set_mounted(self, value):
        mounted[0] = value
        self.PropertiesChanged("org.freedesktop.UDisks2.Filesystem", {"MountPoints": mount_points()}, [])

    @dbus.service.method("org.freedesktop.UDisks2.Filesystem", in_signature="a{sv}")
    def Unmount(self, options):
        log("Unmount " + BLOCK)
        self.set_mounted(False)

    @dbus.service.method("org.freedesktop.UDisks2.Filesystem", in_signature="a{sv}", out_signature="s")
    def Mount(self, options):
        log("Mount " + BLOCK)
        self.set_mounted(True)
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
