
-- The database registry: one row per key ("K") or value ("V"), a tree by
-- parent links. Column widths are ours (the system documents only the kinds
-- of values).
CREATE TABLE Rejestr (
  ID            NUMBER(10) PRIMARY KEY,
  SECURITYLEVEL NUMBER(10),
  PARENTKEYID   NUMBER(10),
  KEYTYPE       CHAR(1),
  NAME          VARCHAR2(100),
  DATATYPE      CHAR(1),
  DATAI         NUMBER(10),
  DATAF         NUMBER,
  DATAD         DATE,
  DATAS         VARCHAR2(2000),
  DATAL         NUMBER(1),
  DATAB         BLOB,
  KOMENTARZ     VARCHAR2(500)
);
CREATE SEQUENCE SEQ_REJESTR START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER REJESTR_BI ON Rejestr (ID) FROM SEQ_REJESTR;
CREATE INDEX idx_RejestryNameParent ON Rejestr (name, ParentKEyID);
CREATE INDEX idx_RejestryParentNameKey ON Rejestr (ParentKeyID, name, KEYTYPE);
