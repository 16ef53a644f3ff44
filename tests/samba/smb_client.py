#!/usr/bin/python3
# An SMB2 client for the Samba tests: one connection to one share, driven
# by commands on stdin, one answer line each on stdout.
#
#   put NAME HEX             write the file whole (created or emptied)  -> ok
#   get NAME                 the file's bytes                           -> ok HEX
#   mkdir NAME                                                          -> ok
#   open K NAME [batch|lease]  open an existing file read/write as slot K,
#                            asking for a batch oplock, or a lease for
#                            read, handle and write caching             -> ok LEVEL [LEASESTATE]
#   read K OFFSET COUNT                                                 -> ok HEX
#   write K OFFSET HEX                                                  -> ok
#   lock K OFFSET LENGTH now|wait   exclusive lock; "now" fails at once -> granted | refused STATUS
#                            "wait" answers "pending" first when the server makes it wait
#   unlock K OFFSET LENGTH                                              -> ok | refused STATUS
#   close K                                                             -> ok
#   breaks                   oplock break notices received so far      -> ok N
#
# A failed operation answers "error STATUS" (hexadecimal NT status). Names
# use backslashes or slashes below the share.
#
# The connection's own lock() joins the string forms of its elements, which
# is wrong on Python 3; the LOCK request is built here from the structures.

import os
import struct
import sys

from impacket.nt_errors import STATUS_PENDING, STATUS_SUCCESS
from impacket.smb3structs import (FILE_OPEN, FILE_READ_DATA, FILE_SHARE_READ, FILE_SHARE_WRITE,
                                  FILE_SHARE_DELETE, FILE_WRITE_DATA, SMB2_CREATE, SMB2_DIALECT_21,
                                  SMB2_LOCK, SMB2_LOCK_ELEMENT, SMB2_LOCKFLAG_EXCLUSIVE_LOCK,
                                  SMB2_LOCKFLAG_FAIL_IMMEDIATELY, SMB2_LOCKFLAG_UNLOCK,
                                  SMB2_LEASE_HANDLE_CACHING, SMB2_LEASE_READ_CACHING,
                                  SMB2_LEASE_WRITE_CACHING, SMB2_OPLOCK_BREAK, SMB2_OPLOCK_LEVEL_BATCH,
                                  SMB2_OPLOCK_LEVEL_LEASE, SMB2_OPLOCK_LEVEL_NONE, SMB2_CREATE_REQUEST_LEASE,
                                  SMB2CreateContext, SMB2Create_Response, SMB2Lock, SMB2Packet)
from impacket.smbconnection import SMBConnection, SessionError

BREAK_ID = 0xFFFFFFFFFFFFFFFF  # message identifier of unsolicited notices


def lease_context():
    lease = SMB2_CREATE_REQUEST_LEASE()
    lease['LeaseKey'] = os.urandom(16)
    lease['LeaseState'] = SMB2_LEASE_READ_CACHING | SMB2_LEASE_HANDLE_CACHING | SMB2_LEASE_WRITE_CACHING
    data = lease.getData()
    context = SMB2CreateContext()
    context['NameOffset'] = 16
    context['NameLength'] = 4
    context['DataOffset'] = 24  # the name padded to 8 bytes
    context['DataLength'] = len(data)
    context['Buffer'] = b'RqLs' + b'\0' * 4 + data
    return context


class Client:
    def __init__(self, port, share):
        self.conn = SMBConnection('127.0.0.1', '127.0.0.1', sess_port=port, preferredDialect=SMB2_DIALECT_21)
        self.conn.login('', '')
        self.share = share
        self.tid = self.conn.connectTree(share)
        self.smb = self.conn.getSMBServer()
        self.files = {}
        self.breaks = 0
        self.last_create = None
        receive = self.smb.recvSMB

        # Remembers the answer of the last CREATE (the granted oplock level is
        # not kept by the connection) and counts the break notices that
        # arrive between answers.
        def recv(packet_id=None):
            answer = receive(packet_id)
            if answer['Command'] == SMB2_CREATE:
                self.last_create = answer
            pending = self.smb._Connection['OutstandingResponses']
            notice = pending.pop(BREAK_ID, None)
            if notice is not None and notice['Command'] == SMB2_OPLOCK_BREAK:
                self.breaks += 1
            return answer
        self.smb.recvSMB = recv

    def raw_answer(self):
        # One packet from the wire, notices counted and skipped.
        while True:
            data = self.smb._NetBIOSSession.recv_packet(self.smb._timeout)
            packet = SMB2Packet(data.get_trailer())
            if packet['MessageID'] == BREAK_ID:
                if packet['Command'] == SMB2_OPLOCK_BREAK:
                    self.breaks += 1
                continue
            return packet

    def lock_request(self, slot, offset, length, flags):
        packet = self.smb.SMB_PACKET()
        packet['Command'] = SMB2_LOCK
        packet['TreeID'] = self.tid
        request = SMB2Lock()
        request['FileID'] = self.files[slot]
        request['LockCount'] = 1
        request['LockSequence'] = 0
        element = SMB2_LOCK_ELEMENT()
        element['Offset'] = offset
        element['Length'] = length
        element['Flags'] = flags
        request['Locks'] = element.getData()
        packet['Data'] = request
        return self.smb.sendSMB(packet)

    def lock(self, slot, offset, length, wait, out):
        flags = SMB2_LOCKFLAG_EXCLUSIVE_LOCK
        if not wait:
            flags |= SMB2_LOCKFLAG_FAIL_IMMEDIATELY
        self.lock_request(slot, offset, length, flags)
        answer = self.raw_answer()
        if answer['Status'] == STATUS_PENDING:
            out('pending')
            while answer['Status'] == STATUS_PENDING:
                answer = self.raw_answer()
        self.credit(answer)
        return 'granted' if answer['Status'] == STATUS_SUCCESS else 'refused 0x%08x' % answer['Status']

    def unlock(self, slot, offset, length):
        self.lock_request(slot, offset, length, SMB2_LOCKFLAG_UNLOCK)
        answer = self.raw_answer()
        self.credit(answer)
        return 'ok' if answer['Status'] == STATUS_SUCCESS else 'refused 0x%08x' % answer['Status']

    def credit(self, answer):
        # What recvSMB does with an answer read past it.
        self.smb._Connection['SequenceWindow'] += answer['CreditCharge'] - 1

    def run(self, words, out):
        cmd = words[0]
        if cmd == 'put':
            data = bytes.fromhex(words[2]) if len(words) > 2 else b''
            fid = self.conn.createFile(self.tid, words[1])
            for at in range(0, len(data), 32768):
                self.conn.writeFile(self.tid, fid, data[at:at + 32768], at)
            self.conn.closeFile(self.tid, fid)
            return 'ok'
        if cmd == 'get':
            chunks = []
            self.conn.getFile(self.share, words[1], chunks.append)
            return 'ok ' + b''.join(chunks).hex()
        if cmd == 'mkdir':
            self.conn.createDirectory(self.share, words[1])
            return 'ok'
        if cmd == 'open':
            caching = words[3] if len(words) > 3 else ''
            level, contexts = SMB2_OPLOCK_LEVEL_NONE, None
            if caching == 'batch':
                level = SMB2_OPLOCK_LEVEL_BATCH
            elif caching == 'lease':
                level, contexts = SMB2_OPLOCK_LEVEL_LEASE, [lease_context()]
            self.files[words[1]] = self.conn.openFile(
                self.tid, words[2], desiredAccess=FILE_READ_DATA | FILE_WRITE_DATA,
                shareMode=FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                creationDisposition=FILE_OPEN, oplockLevel=level, createContexts=contexts)
            answer = self.last_create['Data']
            granted = SMB2Create_Response(answer)['OplockLevel']
            if granted != SMB2_OPLOCK_LEVEL_LEASE:
                return 'ok %d' % granted
            # The lease state follows the 16-byte key in the answer's context.
            at = answer.find(b'RqLs')
            state = struct.unpack_from('<L', answer, at + 4 + 4 + 16)[0]
            return 'ok %d %d' % (granted, state)
        if cmd == 'read':
            data = self.conn.readFile(self.tid, self.files[words[1]], int(words[2]), int(words[3]))
            return 'ok ' + data.hex()
        if cmd == 'write':
            self.conn.writeFile(self.tid, self.files[words[1]], bytes.fromhex(words[3]), int(words[2]))
            return 'ok'
        if cmd == 'lock':
            return self.lock(words[1], int(words[2]), int(words[3]), words[4] == 'wait', out)
        if cmd == 'unlock':
            return self.unlock(words[1], int(words[2]), int(words[3]))
        if cmd == 'close':
            self.conn.closeFile(self.tid, self.files.pop(words[1]))
            return 'ok'
        if cmd == 'breaks':
            return 'ok %d' % self.breaks
        return 'error unknown command'


def main():
    def out(line):
        sys.stdout.write(line + '\n')
        sys.stdout.flush()
    try:
        client = Client(int(sys.argv[1]), sys.argv[2])
    except Exception as e:  # the test reports the first line
        out('error connect %s' % e)
        return 1
    out('ready')
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == 'quit':
            break
        try:
            out(client.run(words, out))
        except SessionError as e:
            out('error 0x%08x' % e.getErrorCode())
        except Exception as e:
            out('error %s' % str(e).replace('\n', ' '))
    return 0


if __name__ == '__main__':
    sys.exit(main())
