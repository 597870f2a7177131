/* Write rights on a folder for an account, as install gives them to a
   service's log folder. Both the service manager's seam (scm.cpp) and a
   test stub's ask for the grant here. */
#include "service/service.h"

#include <aclapi.h>

bool applyFolderWriting(const WCHAR *folder, const WCHAR *account)
{
    PACL current = NULL;
    PSECURITY_DESCRIPTOR descriptor = NULL;
    DWORD error = GetNamedSecurityInfoW(folder, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, NULL,
                                        NULL, &current, NULL, &descriptor);
    EXPLICIT_ACCESSW access = {};
    access.grfAccessPermissions = FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE;
    access.grfAccessMode = GRANT_ACCESS;
    access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    access.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    access.Trustee.TrusteeType = TRUSTEE_IS_USER;
    access.Trustee.ptstrName = const_cast<WCHAR *>(account);
    PACL granted = NULL;
    if (error == ERROR_SUCCESS)
        error = SetEntriesInAclW(1, &access, current, &granted);
    if (error == ERROR_SUCCESS)
        error = SetNamedSecurityInfoW(const_cast<WCHAR *>(folder), SE_FILE_OBJECT,
                                      DACL_SECURITY_INFORMATION, NULL, NULL, granted, NULL);
    if (granted != NULL)
        LocalFree(granted);
    if (descriptor != NULL)
        LocalFree(descriptor);
    SetLastError(error);
    return error == ERROR_SUCCESS;
}
