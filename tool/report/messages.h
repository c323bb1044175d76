// Every console message of the tool, as the exact bytes it prints. The
// Japanese texts are Shift_JIS; each carries its readable form beside it.
//
// Included by whatever prints or tells a message: the reporters, the run,
// the options, the window, the disk code for its verdicts; and the tests.
#pragma once

#include <string>
#include <string_view>

namespace tunerip::messages {

// A message that --json gives by a code, each of its forms once: the code
// of its line, the bytes the console prints (Shift_JIS, with its line end;
// "%s" where a name goes) and its gloss in English as the man page gives
// it (with the name in place of "%s"). The console, --json and the tests
// all take them from here.
struct Coded {
  const char* code;
  const char* text;
  const char* english;
};

// standard error
inline constexpr char kUsage[] = "Usage: tunerip [d88file]\n";

// standard error, on a wrong command line, after the usage line: what is
// wrong, as GNU tools say it ("tunerip: WHAT\n", kDetailProgram before it),
// then where the help is. WHAT names the option as given: "unknown option
// '--js'", "option '--json' takes no argument", "option '-d' requires an
// argument"; or is one of the texts below.
std::string unknown_option(std::string_view option);
std::string option_takes_no_argument(std::string_view option);
std::string option_needs_argument(std::string_view option);
inline constexpr char kNoImage[] = "no image given";
inline constexpr char kStandardInputTwice[] = "standard input ('-') given more than once";
inline constexpr char kBesideWithOutputFolder[] = "-b cannot be used with -d";
inline constexpr char kListWithJson[] = "-l cannot be used with --json";
inline constexpr char kBesideWithStandardInput[] = "-b cannot be used with standard input";
inline constexpr char kEmptyOutputFolder[] = "-d cannot be empty";
// --names with a value it does not take: "invalid argument 'x' for
// '--names'", with what it takes after it; on a system that writes names
// only as text, "--names=bytes" is one.
std::string invalid_names(std::string_view value, bool bytes_taken);
inline constexpr char kTryHelp[] = "Try 'tunerip --help' for more information.\n";

// standard error, after the usage line, in a console window of the
// program's own (a double-click on tunerip.exe in Explorer): drop images
// onto the program, in English and in Japanese,
// ".d88ファイルをtunerip.exeにドロップしてください(複数可).\n" (drop .d88 files onto
// tunerip.exe, one or more)
inline constexpr char kDropHint[] =
    "Drop one or more .d88 files onto tunerip.exe.\n"
    ".d88"
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0"
    "tunerip.exe"
    "\x82\xc9\x83\x68\x83\x8d\x83\x62\x83\x76\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2"
    "("
    "\x95\xa1\x90\x94\x89\xc2"
    ").\n";

// standard output, for --help
inline constexpr char kHelp[] =
    "Usage: tunerip [OPTION]... D88FILE...\n"
    "Cut the data files out of each D88 floppy-disk image D88FILE, in the order\n"
    "given, and write them into the current directory, replacing files of the\n"
    "same names; later files replace earlier ones of the same name on the disk.\n"
    "Where different names on the disk give one output name (\"X:1\" and \"X_1\";\n"
    "on Windows \"abc\" and \"ABC\"), the later gets \" (2)\", \" (3)\"... before its\n"
    "last dot. With D88FILE \"-\", an image is read from standard input (once at\n"
    "most).\n"
    "\n"
    "  -d, --output-dir=DIR  write the files into DIR, made with its missing\n"
    "                        parents when the first file is about to go in\n"
    "  -b, --beside-image    write each image's files into a folder beside it,\n"
    "                        named after it without its extension (\"game.d88\"\n"
    "                        gives \"game\"), or with \"_files\" added if it has none;\n"
    "                        \" (2)\" and so on added where an earlier image of the\n"
    "                        run took that folder\n"
    "  -n, --dry-run         read the images and print what a run would print,\n"
    "                        but create and replace no file or folder\n"
    "  -l, --list            read the images as -n does and list on standard\n"
    "                        output each image, disk and file with its size and\n"
    "                        CRC-32, each file's state (ok, damaged: which bytes,\n"
    "                        refused: why) and totals; a disk also by its CRC\n"
    "                        without its header's name and flags (0x00-0x1A)\n"
    "  -k, --keep-old-files  replace no file that was there before the run: its\n"
    "                        name is refused (\"exists\"); a file of this run is\n"
    "                        still replaced by a later one of its name\n"
    "      --salvage         read each sector of a file's run or cluster on its\n"
    "                        own, so that a missing or short sector costs the\n"
    "                        file only its own bytes (zeros); the warnings and\n"
    "                        the exit status stay as they are without it\n"
    "      --names=FORM      how directory names become file names: \"bytes\",\n"
    "                        their Shift_JIS bytes as stored (the default; not\n"
    "                        on Windows), or \"utf-8\", their code page 932 text\n"
    "                        with \"_\" for a byte of no character (the default\n"
    "                        on macOS; Windows always writes the text)\n"
    "  -v, --verbose         say on standard error what each disk was taken for,\n"
    "                        or why it was passed over, which sectors marked as\n"
    "                        bad were used, and where an image's files go when\n"
    "                        -b gives them a numbered folder\n"
    "      --json            print on standard output, in place of its messages,\n"
    "                        one JSON object a line for each image, disk, file,\n"
    "                        warning and failure, with each file's sectors and\n"
    "                        CRC-32 (docs/json.md)\n"
    "  -h, --help            print this help and exit\n"
    "  -V, --version         print the version and exit\n"
    "  --                    end of options: what follows are D88FILEs\n"
    "\n"
    "An image that cannot be opened or read, or whose -b folder cannot be made, is\n"
    "reported and the next one handled. A file whose name is refused (empty, \".\",\n"
    "\"..\", a folder there, an image of the command line, too long, with -k a file\n"
    "from before the run) is passed over with a warning (\"could not write NAME\")\n"
    "and the run goes on; a file, or the -d folder, that the system cannot write\n"
    "ends the run. Each of these is followed by a line \"tunerip: PATH: REASON\".\n"
    "Folders the run made and left empty are removed again. An image with no disk\n"
    "the tool knows gets a note before its completion message.\n"
    "\n"
    "Exit status: 0 when every disk of every image was visited with no warning; 1\n"
    "on a wrong command line, an image that cannot be opened or read, a file or\n"
    "folder that cannot be written, a file passed over, a warning (a file read in\n"
    "part, an allocation table or directory read short, a sector the dump marked\n"
    "as bad) or standard output that cannot be written; 128 + N when ended by\n"
    "signal N.\n"
    "Messages other than this help, --verbose, the progress lines and the lines\n"
    "after a failure are Japanese, in Shift_JIS.\n";

// standard output, the last line of --help: where the rest is told, as the
// system keeps it (platform::documentation()): the man page
inline constexpr char kHelpSeeManPage[] =
    "See tunerip(1) for the disks and the files they yield.\n";
// or README.txt, which the Windows ZIP unpacks beside the program
inline constexpr char kHelpSeeReadme[] = "See README.txt beside tunerip.exe for the rest.\n";

// standard output, for --version: the program name and its version
inline constexpr char kVersionFormat[] = "tunerip %s\n";

// standard error: "ファイルをオープンできません.\n" (the image file cannot be opened)
inline constexpr Coded kCannotOpen{
    "cannot-open",
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x83\x49\x81\x5b\x83\x76\x83\x93"
    "\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1.\n",
    "Cannot open the file."};

// standard output: "ディスクAを認識しました.\n" (disk A recognised)
inline constexpr char kDiskA[] =
    "\x83\x66\x83\x42\x83\x58\x83\x4e"
    "A"
    "\x82\xf0\x94\x46\x8e\xaf\x82\xb5\x82\xdc\x82\xb5\x82\xbd.\n";

// standard output: "ディスクBを認識しました.\n" (disk B recognised)
inline constexpr char kDiskB[] =
    "\x83\x66\x83\x42\x83\x58\x83\x4e"
    "B"
    "\x82\xf0\x94\x46\x8e\xaf\x82\xb5\x82\xdc\x82\xb5\x82\xbd.\n";

// standard output: "ディスクCまたはDを認識しました.\n" (disk C or D recognised)
inline constexpr char kDiskCOrD[] =
    "\x83\x66\x83\x42\x83\x58\x83\x4e"
    "C"
    "\x82\xdc\x82\xbd\x82\xcd"
    "D"
    "\x82\xf0\x94\x46\x8e\xaf\x82\xb5\x82\xdc\x82\xb5\x82\xbd.\n";

// standard error: "ファイルに書き込めませんので中断します.\n" (an output file cannot be
// written; the run stops)
inline constexpr Coded kCannotWrite{
    "cannot-write",
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc"
    "\x82\xb9\x82\xf1\x82\xcc\x82\xc5\x92\x86\x92\x66\x82\xb5\x82\xdc\x82\xb7.\n",
    "Cannot write to the file; aborting."};

// standard error: "ファイルを読み込めませんので中断します.\n" (the image cannot be read;
// the run stops)
inline constexpr Coded kCannotRead{
    "cannot-read",
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc"
    "\x82\xb9\x82\xf1\x82\xcc\x82\xc5\x92\x86\x92\x66\x82\xb5\x82\xdc\x82\xb7.\n",
    "Cannot read the file; aborting."};

// standard error, right after a file whose data may be incomplete:
// "%sの一部を読み込めませんでした.\n" (part of the file could not be read)
inline constexpr Coded kPartlyRead{
    "part-unread",
    "%s"
    "\x82\xcc\x88\xea\x95\x94\x82\xf0\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9"
    "\x82\xf1\x82\xc5\x82\xb5\x82\xbd.\n",
    "Part of %s could not be read."};

// standard error, after the progress line a file has (a fixed file's;
// a directory file whose name is refused has none), when the name is one
// the tool or the system refuses (empty, "." or "..", a folder there, an
// image of the run, too long): "%sを書き出せませんでした.\n" (the file could not
// be written); the run goes on with the next file
inline constexpr Coded kNotWritten{
    "not-written",
    "%s"
    "\x82\xf0\x8f\x91\x82\xab\x8f\x6f\x82\xb9\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5"
    "\x82\xbd.\n",
    "Could not write %s."};

// standard error, right after the disk C/D message when the allocation
// table or the directory came up short: "FATまたはディレクトリを読み込めませんでした.\n"
// (the allocation table or the directory could not be read)
inline constexpr Coded kSystemAreaShort{
    "system-area-unread",
    "FAT"
    "\x82\xdc\x82\xbd\x82\xcd\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a\x82\xf0"
    "\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd.\n",
    "Could not read the FAT or the directory."};

// standard error: "標準出力に書き込めません.\n" (standard output cannot be
// written; the files are written all the same)
inline constexpr char kCannotWriteStdout[] =
    "\x95\x57\x8f\x80\x8f\x6f\x97\xcd\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc"
    "\x82\xb9\x82\xf1.\n";

// standard error: "フォルダを作成できません.\n" (the output folder cannot be
// made; the run stops)
inline constexpr Coded kCannotMakeFolder{
    "cannot-make-folder",
    "\x83\x74\x83\x48\x83\x8b\x83\x5f\x82\xf0\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc"
    "\x82\xb9\x82\xf1.\n",
    "Cannot create the folder."};

// standard error, just before an image's completion message when no disk
// of it was recognised: "認識できるディスクがありませんでした.\n" (no disk could be
// recognised)
inline constexpr Coded kNothingRecognised{
    "nothing-known",
    "\x94\x46\x8e\xaf\x82\xc5\x82\xab\x82\xe9\x83\x66\x83\x42\x83\x58\x83\x4e\x82\xaa"
    "\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd.\n",
    "No disk could be recognised."};

// standard error, right after each failure message: which file and why,
// as GNU tools say it ("tunerip: PATH: REASON\n"). REASON is the system's
// text, or one of these where the tool itself refuses.
inline constexpr char kDetailProgram[] = "tunerip: ";
inline constexpr char kReasonIsAFolder[] = "is a folder";
inline constexpr char kReasonWouldReplaceImage[] = "would replace the image";
inline constexpr char kReasonNotAFileName[] = "not a valid file name";
// with -k, where a file from before the run has the name
inline constexpr char kReasonExists[] = "exists";
// where an output folder's path leads to a file, or to nothing through a
// link
inline constexpr char kReasonNotAFolder[] = "not a folder";
// where a read failed and the system did not say why
inline constexpr char kReasonReadFailed[] = "read error";

// standard output: "切り出しが完了しました.\n" (all disks visited)
inline constexpr char kDone[] =
    "\x90\xd8\x82\xe8\x8f\x6f\x82\xb5\x82\xaa\x8a\xae\x97\xb9\x82\xb5\x82\xdc\x82\xb5\x82\xbd.\n";

// standard output, before each fixed file is written
inline constexpr char kCuttingFixed[] = "cutting ... %s\n";

// standard output, before each directory file's data is written
inline constexpr char kCuttingDirectory[] = "cutting ... %-8s   size = %5d\n";

// standard error, with --verbose: one line for every disk, its index, its
// name as the header stores it (control characters written as \xNN, so
// that the line stays one line, and a backslash as \\: escaped_name() in
// names.h) and the verdict of one of the functions below:
// "disk N \"NAME\": VERDICT\n", the text before the name and after it.
std::string verbose_disk_head(int index);
std::string verbose_disk_tail(const std::string& verdict);

// standard error, with --verbose, before the lines of an image's disks
// when its files go into a folder of another name than -b gives it (one
// an earlier image of the run took): "image N: files go to FOLDER\n", N
// counting the images of the command line from 1. The line up to FOLDER:
std::string verbose_image_folder(int number);

// standard error, with --verbose, for a member of an archive that is no
// image, after its path: not a file or not named as an image, or an
// archive inside the archive.
inline constexpr char kVerboseNotAnImage[] = ": not a disk image; passed over\n";
inline constexpr char kVerboseArchiveNotOpened[] = ": an archive inside the archive; not opened\n";

// The verdicts: `sectors` is what track 1 holds (a disk of `sectors` is
// taken for one of the fixed disks, of `sectors` or more for a directory
// disk), the others are the bytes that decided.
std::string track_1_absent();
std::string neither_shape(int sectors, int fixed_sectors, int directory_sectors);
std::string no_marker_sector(int sectors);
std::string marker_sector_short(int sectors, int bytes);
std::string fixed_disk(int sectors, char letter);
std::string foreign_marker(int sectors, unsigned marker);
std::string foreign_system_area(int sectors, unsigned fat_byte, unsigned directory_byte);
std::string directory_disk(int sectors);

// standard error, with --verbose, after the last disk's line, where the
// image ends inside the header of the disk after it: `bytes` of the header
// of disk `index`, as in "image ends 300 bytes into the header of disk 3;
// nothing after it is read".
std::string verbose_cut_header_line(int index, int bytes);

// standard error, with --verbose, after the last disk's line, where the
// image holds more disks than the `visited` it visits (the first 64):
// `unread` of them, as in "image holds 449 more disks after disk 63; only
// the first 64 are read".
std::string verbose_unread_disks_line(int unread, int visited);

// standard error, with --verbose, right after a warning: one line for each
// sector the file, or the allocation table and directory, used whose
// status byte marks it as bad. The disk's index as in its line above, the
// sector's ID (C, H, R, N), its status byte and what that means, as in
// "disk 1: sector (C 29, H 0, R 3, N 3): status 0xB0 (data CRC error)".
std::string verbose_flagged_sector_line(int index, unsigned c, unsigned h, unsigned r, unsigned n,
                                        unsigned status);

// The coded messages above, each once: the table the man page and
// docs/json.md give their English and codes from.
inline constexpr const Coded* kCodedMessages[] = {
    &kCannotOpen, &kCannotRead, &kCannotWrite,     &kCannotMakeFolder,
    &kPartlyRead, &kNotWritten, &kSystemAreaShort, &kNothingRecognised,
};

// With --json, the notes of members of an archive passed over: their
// English text is their message as well (the console's --verbose line
// says it after the member's path, kVerboseNotAnImage and
// kVerboseArchiveNotOpened).
inline constexpr Coded kNotAnImage{"not-an-image", "Not a disk image; passed over.",
                                   "Not a disk image; passed over."};
// With --json, the note after the image line of a member whose CRC-32
// does not match its bytes (the console's detail line says "bad CRC").
inline constexpr Coded kBadCheck{
    "bad-crc", "The member's CRC-32 does not match its bytes: any of them may be wrong.",
    "The member's CRC-32 does not match its bytes: any of them may be wrong."};
inline constexpr Coded kArchiveNotOpened{"archive-not-opened",
                                         "An archive inside the archive; not opened.",
                                         "An archive inside the archive; not opened."};

// The lines of a run in a console window of the program's own, on standard
// output, each a full path in the system's form between the text below and
// a line end.

// before each image's lines, the image: "image: PATH\n"
inline constexpr char kImageLine[] = "image: ";

// before the first file of each image, the folder its files go into:
// "output folder: PATH\n"
inline constexpr char kOutputFolder[] = "output folder: ";

// at the end, for each image that had a disk the tool knows, the number
// of its files and the folder they are in, where it exists: "1 file in
// PATH", "N files in PATH"; then what files_met() says, and a line end
inline constexpr char kOneFileIn[] = "1 file in ";
inline constexpr char kFilesIn[] = " files in ";
// the same where its folder does not exist (none was written), with the
// image's NAME (as the lines below have it) for PATH: "0 files from NAME"
inline constexpr char kOneFileFrom[] = "1 file from ";
inline constexpr char kFilesFrom[] = " files from ";
// after it, where the image's files met trouble: ", N passed over" for
// the files not written (their names refused), ", N read in part" for
// those written whose bytes may be incomplete; empty for neither
std::string files_met(int passed_over, int read_in_part);

// The lines below follow the image's file name, NAME (a dropped folder's
// name where the folder holds no image; the full path where that has no
// name of its own, a drive's root, or where another image or folder of
// the account has the same name), and end the line themselves.

// at the end, in the image's place, where it had no disk the tool knows,
// in English and in Japanese: "NAME: 認識できるディスクがありません
// (D88イメージですか?). ファイルは作成されませんでした.\n" (no disk could be
// recognised (is it a D88 image?); no file was made)
inline constexpr char kNoDiskKnown[] =
    ": no disk tunerip knows (is it a D88 image?); no file written\n";
inline constexpr char kNoDiskKnownJapanese[] =
    ": "
    "\x94\x46\x8e\xaf\x82\xc5\x82\xab\x82\xe9\x83\x66\x83\x42\x83\x58\x83\x4e\x82\xaa\x82\xa0"
    "\x82\xe8\x82\xdc\x82\xb9\x82\xf1"
    " (D88"
    "\x83\x43\x83\x81\x81\x5b\x83\x57\x82\xc5\x82\xb7\x82\xa9"
    "?). "
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcd\x8d\xec\x90\xac\x82\xb3\x82\xea\x82\xdc\x82\xb9"
    "\x82\xf1\x82\xc5\x82\xb5\x82\xbd"
    ".\n";

// at the end, in the place of a dropped folder that holds no image, in
// English and in Japanese: "NAME: .d88ファイルがありません. ファイルは作成されません
// でした.\n" (holds no .d88 file; no file was made)
inline constexpr char kNoImageInFolder[] = ": holds no .d88 file; no file written\n";
inline constexpr char kNoImageInFolderJapanese[] =
    ": .d88"
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1"
    ". "
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcd\x8d\xec\x90\xac\x82\xb3\x82\xea\x82\xdc\x82\xb9"
    "\x82\xf1\x82\xc5\x82\xb5\x82\xbd"
    ".\n";

// at the end, in the place of an image whose visit failed (after the
// number of the files it wrote, where it wrote any), before the
// REASON of the line after its failure message (or kRunStopped), in
// English and in Japanese: "NAME: 処理できませんでした: REASON\n" (could not be
// handled)
inline constexpr char kNotHandled[] = ": not handled: ";
inline constexpr char kNotHandledJapanese[] =
    ": "
    "\x8f\x88\x97\x9d\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd"
    ": ";
// the REASON of an image the run never reached, since a file or folder
// that could not be made or written ended it: "中断しました" (stopped)
inline constexpr char kRunStopped[] = "the run stopped";
inline constexpr char kRunStoppedJapanese[] = "\x92\x86\x92\x66\x82\xb5\x82\xdc\x82\xb5\x82\xbd";

// right after the line with the number of an image's files, where the
// image lies in the user's folder for temporary files, around NAME, in
// English and in Japanese: "NAME のファイルはWindowsが削除することのある一時フォルダー
// にあります. 先にZIPを展開し, そこからイメージをドロップしてください.\n" (NAME's
// files are in a temporary folder that Windows may delete; extract the ZIP
// first and drop the image from there)
inline constexpr char kTemporaryBefore[] = "Files from ";
inline constexpr char kTemporaryAfter[] =
    " are in a temporary folder that Windows may delete; extract the ZIP first and drop the "
    "image from there.\n";
inline constexpr char kTemporaryJapanese[] =
    " "
    "\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcd"
    "Windows"
    "\x82\xaa\x8d\xed\x8f\x9c\x82\xb7\x82\xe9\x82\xb1\x82\xc6\x82\xcc\x82\xa0\x82\xe9\x88\xea"
    "\x8e\x9e\x83\x74\x83\x48\x83\x8b\x83\x5f\x81\x5b\x82\xc9\x82\xa0\x82\xe8\x82\xdc\x82\xb7"
    ". "
    "\x90\xe6\x82\xc9"
    "ZIP"
    "\x82\xf0\x93\x57\x8a\x4a\x82\xb5"
    ", "
    "\x82\xbb\x82\xb1\x82\xa9\x82\xe7\x83\x43\x83\x81\x81\x5b\x83\x57\x82\xf0\x83\x68\x83\x8d"
    "\x83\x62\x83\x76\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2"
    ".\n";

// last, whatever the outcome, before the wait for a key: in English and in
// Japanese, "何かキーを押すとウィンドウを閉じます.\n" (press a key to close the
// window)
inline constexpr char kPressAKey[] =
    "Press any key to close this window.\n"
    "\x89\xbd\x82\xa9\x83\x4c\x81\x5b\x82\xf0\x89\x9f\x82\xb7\x82\xc6\x83\x45\x83\x42\x83\x93"
    "\x83\x68\x83\x45\x82\xf0\x95\xc2\x82\xb6\x82\xdc\x82\xb7.\n";

}  // namespace tunerip::messages
