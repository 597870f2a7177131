#include "messages.h"

/* "JavaVM を作成できませんでした。" */
const char MSG_VM_NOT_CREATED[] =
    "JavaVM \x82\xf0\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1"
    "\x82\xc5\x82\xb5\x82\xbd\x81" "B\r\n";
/* "ClassLoader が見つかりません。" */
const char MSG_CLASSLOADER_NOT_FOUND[] =
    "ClassLoader \x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1"
    "\x81" "B\r\n";
const char MSG_GET_SYSTEM_LOADER_NOT_FOUND[] =
    "Fail to find method: ClassLoader#getSystemClassLoader()\r\n";
const char MSG_GET_SYSTEM_LOADER_FAILED[] =
    "Fail to execute method: ClassLoader#getSystemClassLoader()\r\n";
/* The misspelling is part of the message that users and scripts know. */
const char MSG_TOOLKIT_NOT_DEFINED[] = "Fialed to define class: Toolkit\r\n";
const char MSG_LOADER_NOT_DEFINED[] = "Fail to define class: Loader\r\n";
const char MSG_LOAD_NOT_FOUND[] = "Fail to find method: Loader#load(byte[])\r\n";
/* "main が実装されていません。" */
const char MSG_MAIN_NOT_FOUND[] =
    "main \x82\xaa\x8e\xc0\x91\x95\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9"
    "\x82\xf1\x81" "B\r\n";
