#!/usr/bin/env python3
"""Lists the disks of a Tarnell catalogue: listdisks.py CATALOGUE [PASSWORD]"""
import ctypes
import os
import sys

lib = ctypes.CDLL(os.environ.get("TARNELL_AUTOMATION", "libTarnellAutomation.so.1"))
lib.tarnell_last_error.restype = ctypes.c_char_p
lib.tarnell_data_formated_bytes.argtypes = [ctypes.c_void_p, ctypes.c_double, ctypes.c_void_p]


def check(rc):
    if rc != 0:
        raise RuntimeError("Error %d: %s" % (rc, lib.tarnell_last_error().decode()))


def text(getter, *handles):
    out = ctypes.c_void_p()
    check(getter(*handles, ctypes.byref(out)))
    try:
        return ctypes.string_at(out).decode()
    finally:
        lib.tarnell_free(out)


def value(getter, handle, kind=ctypes.c_int32):
    out = kind()
    check(getter(handle, ctypes.byref(out)))
    return out.value


def main(path, password=""):
    data = ctypes.c_void_p()
    check(lib.tarnell_data_new(ctypes.byref(data)))
    try:
        check(lib.tarnell_data_set_database_path(data, path.encode()))
        check(lib.tarnell_data_set_database_password(data, password.encode()))
        check(lib.tarnell_data_open_database(data))
        disks = ctypes.c_void_p()
        check(lib.tarnell_data_get_disk_list(data, ctypes.byref(disks), None))
        try:
            for i in range(value(lib.tarnell_disklist_count, disks)):
                disk = ctypes.c_void_p()
                check(lib.tarnell_disklist_item(disks, i, ctypes.byref(disk)))
                try:
                    size = value(lib.tarnell_disk_get_total_size, disk, ctypes.c_double)
                    print("%04d  %s  [%s]  %d files, %s" % (
                        value(lib.tarnell_disk_get_id, disk),
                        text(lib.tarnell_disk_get_title, disk),
                        text(lib.tarnell_disk_get_category, disk),
                        value(lib.tarnell_disk_get_number_of_items, disk),
                        text(lib.tarnell_data_formated_bytes, data, size)))
                finally:
                    lib.tarnell_disk_release(disk)
        finally:
            lib.tarnell_disklist_release(disks)
    finally:
        lib.tarnell_data_release(data)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: listdisks.py CATALOGUE [PASSWORD]")
    try:
        main(*sys.argv[1:3])
    except RuntimeError as error:
        sys.exit(str(error))
