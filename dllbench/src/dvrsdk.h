/*
 * The seven entry points of the DVR network SDK the bench uses for the
 * serial transparent channel, as the bench binds them by name. The SDK's
 * data callback runs on a thread of the SDK.
 */
#ifndef DLLBENCH_DVRSDK_H
#define DLLBENCH_DVRSDK_H

#ifdef __cplusplus
extern "C" {
#endif

/* Device information filled by the login (54 bytes), not read by the bench. */
typedef struct DvrDeviceInfo {
    unsigned char bytes[54];
} DvrDeviceInfo;

typedef void (*DvrSerialDataCallback)(int serialHandle, char *data, unsigned int size, unsigned int user);

typedef int (*NET_DVR_Init_t)(void);
typedef int (*NET_DVR_Cleanup_t)(void);
/* >= 0: user id; < 0: refused. */
typedef int (*NET_DVR_Login_t)(const char *ip, unsigned short port, const char *user, const char *password,
                               DvrDeviceInfo *info);
typedef int (*NET_DVR_Logout_t)(int userId);
/* serialType 1 = 232, 2 = 422. -1: refused. */
typedef int (*NET_DVR_SerialStart_t)(int userId, int serialType, DvrSerialDataCallback cb, unsigned int user);
/* channel 0 = 232, 1 = 422; non-zero: sent. */
typedef int (*NET_DVR_SerialSend_t)(int serialHandle, int channel, char *data, unsigned int size);
typedef int (*NET_DVR_SerialStop_t)(int serialHandle);

#ifdef __cplusplus
}
#endif

#endif
