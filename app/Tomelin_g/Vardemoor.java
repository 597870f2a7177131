package Tomelin_g;

import java.io.BufferedInputStream;
import java.io.BufferedOutputStream;
import java.io.EOFException;
import java.io.File;
import java.io.FileInputStream;
import java.io.FileOutputStream;
import java.io.IOException;
import java.util.ArrayList;
import java.util.Arrays;

/**
 * Compacts the member roster of a save file: prints which of the 15 member
 * slots are occupied, writes a backup beside the file, moves the occupied
 * member records to the front of the member table, writes the fixed
 * renumbering and rewrites the file in place.
 *
 * Save file layout used here (byte offsets from the file's start):
 * the member table holds 15 slots of 100 bytes from offset 26 on; a slot's
 * occupancy field is the two bytes at slot offset 58 (low) and 59 (high);
 * the renumbering also writes the bytes at 1526 and 1626, so a save file
 * has at least 1627 bytes.
 *
 * Compiled for class-file format 49.0; needs a runtime of version 6 or later
 * for Arrays.copyOfRange. The class keeps no static state, so main may run
 * several times, on several threads, in one VM.
 */
public class Vardemoor {

    /** The whole save file as read; changed in place by the compaction. */
    private byte[] data;

    /** 100-byte copies of the occupied member slots, in slot order. */
    private ArrayList<byte[]> members;

    /** Makes a compactor with no file loaded and no members. */
    public Vardemoor() {
        members = new ArrayList<byte[]>();
    }

    /** Compacts the save file named by the only argument; any other argument count does nothing. */
    public static void main(String[] args) {
        if (args.length != 1) {
            return;
        }
        Vardemoor compactor = new Vardemoor();
        try {
            File save = new File(args[0]).getCanonicalFile();
            File backup = new File(save.getParent(), save.getName() + ".bak");

            // 1627 = offset 1626 (the last renumbering byte) + 1. A shorter
            // file would otherwise fail half-way, after part of the slot table
            // and possibly after the backup; refuse it before anything is
            // printed or written. A missing file or a folder is left to the
            // read below, which reports it.
            long length = save.length();
            if (save.isFile() && length < 1627) {
                System.err.println("セーブデータが短すぎます: " + save.getPath() + " ("
                        + length + " バイト、最低 1627 バイト必要)");
                return;
            }

            System.out.println();
            compactor.loadMemberData(save);
            System.out.println("バックアップ作成中...");
            System.out.println("出力先" + backup.getCanonicalPath());
            // The backup holds the file exactly as read, before any change.
            compactor.writeSaveData(backup);
            compactor.writeMemberData();
            System.out.println("セーブデータ書き換え中...");
            System.out.println("出力先" + save.getCanonicalPath());
            compactor.writeSaveData(save);
        } catch (IOException e) {
            e.printStackTrace();
        }
    }

    /**
     * Reads the file whole into data, copies each occupied member slot into
     * members and prints one line per slot; a file shorter than 1627 bytes
     * is refused with an IOException before any slot line is printed.
     */
    public void loadMemberData(File file) throws IOException {
        BufferedInputStream in = new BufferedInputStream(new FileInputStream(file));
        try {
            data = new byte[(int) file.length()];
            int filled = 0;
            while (filled < data.length) {
                int count = in.read(data, filled, data.length - filled);
                if (count < 0) {
                    throw new EOFException(file.getPath() + ": file ended after "
                            + filled + " of " + data.length + " bytes");
                }
                filled += count;
            }
        } finally {
            in.close();
        }
        // The file can have shrunk since main looked at its length.
        if (data.length < 1627) {
            throw new IOException(file.getPath() + ": " + data.length
                    + " bytes, a save file has at least 1627");
        }

        for (int i = 0; i < 15; i++) {
            // Occupancy: low byte + 256 * high byte, both signed; this is 0
            // only when both bytes are 0.
            int cha = data[84 + 100 * i] + 256 * data[85 + 100 * i];
            if (cha != 0) {
                members.add(Arrays.copyOfRange(data, 26 + 100 * i, 126 + 100 * i));
                System.out.println("slot" + (i + 1) + "\texists:true");
            } else {
                System.out.println("slot" + (i + 1) + "\texists:false");
            }
        }
    }

    /**
     * Moves the member copies to the front of the member table and writes
     * the fixed renumbering; slots after the members keep their bytes.
     */
    public void writeMemberData() {
        int ninzu = members.size();
        for (int i = 0; i < ninzu; i++) {
            System.arraycopy(members.get(i), 0, data, 26 + 100 * i, 100);
        }
        // The renumbering is fixed and save files carry it as written here:
        // 16 writes, each into the first byte of the slot after slot i,
        // whatever the member count, so the last two land at 1526 and 1626,
        // past the table.
        data[26] = 0;
        for (int i = 0; i < 16; i++) {
            data[26 + 100 * (i + 1)] = (byte) i;
        }
    }

    /** Writes data whole to the file, creating it or replacing its content. */
    public void writeSaveData(File file) throws IOException {
        BufferedOutputStream out = new BufferedOutputStream(new FileOutputStream(file));
        try {
            out.write(data);
        } finally {
            out.close();
        }
    }
}
